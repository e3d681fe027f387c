#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "terminal/com_connector.h"
#include "terminal/framing.h"
#include "terminal/platform/serial_device.h"

// The protocol object for payment terminals (binary framing: hexadecimal frames at 8N1) and
// PIN pads (ASCII framing: SI/SO or STX/ETX frames with an LRC, 7E1). After every command
// ResultCode holds the outcome (0 success) and ExtendedCode the terminal's code when
// ResultCode is 14. Port failures pass through as the connector's exceptions.
class TSmartPad {
  public:
    using DeviceFactory = std::function<std::unique_ptr<ISerialDevice>()>;

    static constexpr int32_t kBufferSize = 2048;
    static constexpr int32_t kMaxParameterPacket = kBufferSize - 3;
    // The longest binary reply frame: one block holding a whole reply and its 3-byte header.
    static constexpr int32_t kMaxReplyFrame = 2 * (kBufferSize + 3) + 5;

    // Result codes besides 0 and the terminal's own status bytes.
    static constexpr uint8_t kBadCheck = 4;
    static constexpr uint8_t kTerminalError = 14;
    static constexpr uint8_t kMalformedReply = 23;
    static constexpr uint8_t kIncomplete = 38;
    static constexpr uint8_t kNotAvailable = 101;
    static constexpr uint8_t kKeyNotConfirmed = 104;
    static constexpr uint8_t kNoReply = 233;

    // Talks through the operating system's serial ports.
    TSmartPad();
    // Talks through devices made by the factory (tests).
    explicit TSmartPad(DeviceFactory deviceFactory);
    ~TSmartPad();

    TSmartPad(const TSmartPad&) = delete;
    TSmartPad& operator=(const TSmartPad&) = delete;

    // --- link
    void Setup(uint8_t port, uint32_t baud, TFraming mode);
    // Finds the speed the device answers at (probes 9600, 115200, 9600) and moves it to the
    // wanted speed; the wanted speed or 0.
    uint32_t AutoBaud(uint8_t port, uint32_t wanted, TFraming mode);
    // Reopens the port when the link was last established at this port, speed and mode;
    // otherwise detects the speed and checks the device's status.
    bool Connect(uint8_t port, uint32_t baud, TFraming mode);
    // Runs one exchange for the request a command has put in place.
    void Execute();
    // The presence check.
    bool GetStatus();
    // Binary mode only: speed code 4 = 9600 baud, 9 = 115200 baud.
    bool SetSpeed(uint8_t code);

    // --- commands
    // One packet of parameter items (at most kMaxParameterPacket bytes; 0 = start packet).
    bool SendParameters(const uint8_t* bytes, int32_t count);
    // data points into the reply buffer; a length of 0 means the terminal has nothing more.
    bool ReadParameters(const uint8_t** data, int32_t* length, bool first);
    // mask: 32 bytes or null (all events). At most capacity bytes are copied into buffer.
    bool StartLogRead(uint32_t from, uint32_t to, const uint8_t* mask, uint8_t* buffer,
                      int32_t capacity, int32_t* length);
    bool NextLogRead(const uint8_t* mask, uint8_t* buffer, int32_t capacity, int32_t* length);
    // Twelve characters and a terminating zero; "000000000000" unless it succeeds.
    bool ReadSerialNumber(char (&serial)[13]);
    // ASCII mode only (binary mode: false with result 101).
    bool WriteSerialNumber(const char* text);
    // ASCII mode: the PIN pad's three-character setting.
    bool ReadSetting(char (&setting)[4]);
    bool WriteSetting(const char* setting);
    // ASCII mode: one key into one slot (0-9; 15 for a KLK, sent as "F"). keyType 9 sends
    // slot9Key wrapped under key.
    bool LoadKeyBlock(const uint8_t* key, int keyLength, int keyType, int slot, uint8_t version,
                      const uint8_t* slot9Key = nullptr);
    // key: 8 or 16 bytes; keyType 0 PIN, 1 MAC, 2 KLK. slot9Key (16 bytes, equal halves) is
    // the value PIN pads receive in slot 9 after a PIN key or KLK in ASCII mode; the caller
    // keeps it. Both exchange buffers are wiped afterwards.
    bool LoadKey(const uint8_t* key, int keyLength, int keyType, uint8_t version,
                 const uint8_t* slot9Key);

    // The device error code callers report: ExtendedCode when ResultCode is 14.
    int DeviceErrorCode() const { return ResultCode == kTerminalError ? ExtendedCode : ResultCode; }
    // The reply of the last exchange: never more bytes than were received.
    const uint8_t* Reply() const { return reply_.get(); }
    const uint8_t* Request() const { return request_.get(); }
    // The raw text of the last binary reply frame (kMaxReplyFrame + 1 bytes).
    const uint8_t* ReceivedFrame() const { return frame_.get(); }
    int32_t ReplyLength() const;
    uint32_t CurrentSpeed() const { return currentSpeed_; }

    uint8_t ResultCode = 0;
    uint16_t ExtendedCode = 0;
    std::unique_ptr<TComConnector> Connector;
    TFraming Mode = TFraming::Binary;

  private:
    void Exchange();
    void SendRequest();
    void SendBinaryRequest();
    void ReceiveAscii();
    void CheckFrame();
    void CheckBinaryFrame();
    void CheckAsciiFrame();
    void ParseReply();
    void AbortExchange();
    TComConnector& Link();

    // Request builders: binary command and payload, or ASCII text between SI and SO.
    void SetBinaryRequest(uint8_t command, const uint8_t* payload, int32_t count);
    void SetAsciiRequest(const char* text, size_t count);
    bool LogRead(const uint8_t* payload, int32_t count, uint32_t timeout, uint8_t* buffer,
                 int32_t capacity, int32_t* length);
    // The setting read with whatever response time-out is set.
    bool ReadSettingExchange(char (&setting)[4]);
    bool LoadKeyAscii(const uint8_t* key, int keyLength, int keyType, uint8_t version,
                      const uint8_t* slot9Key);
    void WipeBuffers();

    DeviceFactory deviceFactory_;
    std::unique_ptr<uint8_t[]> reply_;
    std::unique_ptr<uint8_t[]> request_;
    // Each binary reply frame is read and decoded here, then its data is appended to the
    // reply: the raw text is twice as long as its data and would not fit behind a long reply.
    std::unique_ptr<uint8_t[]> frame_;
    int32_t replyLength_ = 0;
    int32_t requestLength_ = 0;
    int32_t lastFrameLength_ = 0;
    int32_t receivedTotal_ = 0;
    int32_t replyPosition_ = 0;  // where the data of the frame being received goes
    int32_t lastRead_ = 0;       // raw bytes of that frame
    uint8_t command_ = 0;
    uint8_t expectData_ = 0;
    bool asciiFrameComplete_ = false;
    uint32_t currentSpeed_ = 0;
};

// The process-wide protocol object.
extern TSmartPad SmartPad;
