#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminal/tests/support/terminal_wire.h"

// Plays a payment terminal (binary framing at its own speed) or a PIN pad (ASCII framing at
// 9600 baud) on the master side of a pseudo-terminal pair. The engine under test opens the
// slave side as its COM port. It builds its frames itself and answers only at its own speed,
// so speed detection is exercised; scripted faults make it misbehave on purpose.
class TerminalSimulator {
  public:
    enum class Personality { Terminal, PinPad };

    struct Options {
        Personality personality = Personality::Terminal;
        uint32_t speed = 9600;           // the terminal's speed; a PIN pad always talks at 9600
        size_t readChunk = 600;          // parameter bytes per read-parameters reply
        size_t blockData = 120;          // data bytes per reply block (binary)
        bool nakOnBadCheck = false;      // PIN pad: NAK a frame whose check byte is wrong
        bool endlessParameters = false;  // read-parameters replies never run out of data
        // Each byte takes the line's byte time both ways (10 bits at the line's speed), as on a
        // serial cable; otherwise bytes pass as fast as the pseudo-terminal carries them.
        bool paced = false;
    };

    // What crossed the line since the start or the last ResetLineStats.
    struct LineStats {
        size_t received = 0;  // bytes from the engine
        size_t sent = 0;      // bytes to the engine
        // From the arrival of a request's last byte to the first byte of its answer, summed.
        std::chrono::nanoseconds answerTime{0};
    };

    enum class Fault {
        Pass,      // the ordinary answer (holds a place in the queue)
        Silence,   // no answer at all
        BadCheck,  // an answer whose check is wrong
        Nak,       // PIN pad: NAK instead of ACK
        Status,    // terminal: this status (and extended code); PIN pad: status character
        Delay,     // the ordinary answer, delayMs late (a slow device)
    };

    struct ScriptedFault {
        Fault fault;
        uint8_t status = 0;
        uint16_t extended = 0;
        uint32_t delayMs = 0;
    };

    // What arrived: the binary command byte with its payload, or the ASCII text.
    struct Received {
        uint32_t lineSpeed;
        bool answered;
        uint8_t command;    // binary; 0 for ASCII
        WireBytes payload;  // binary payload
        std::string text;   // ASCII text between start and end byte
    };

    explicit TerminalSimulator(Options options);
    ~TerminalSimulator();
    TerminalSimulator(const TerminalSimulator&) = delete;
    TerminalSimulator& operator=(const TerminalSimulator&) = delete;

    const std::string& SlavePath() const { return slavePath_; }

    // Faults for the coming requests, one each, in order.
    void QueueFault(ScriptedFault fault);
    // A fault for the n-th coming request (1 = the next) of one command: the binary command
    // byte, or the PIN pad command's two characters. It takes precedence over the queue, which
    // that request then leaves alone; two faults aimed at one request land on it and the next.
    void TargetFault(uint8_t command, int nth, ScriptedFault fault);
    void TargetFault(const std::string& asciiCommand, int nth, ScriptedFault fault);
    // The answer to the presence check (binary; 0 = ready).
    void SetStatus(uint8_t status, uint16_t extended = 0);
    void SetSpeed(uint32_t speed);
    uint32_t Speed();

    void SetParameters(const WireBytes& bytes);
    WireBytes Parameters();
    int StartPackets();
    void SetLogBlocks(std::vector<WireBytes> blocks);
    // A log that each search chooses from by its period and event mask (ServedLogBlocks); it
    // takes the place of the blocks of SetLogBlocks.
    void SetLogRecords(WireBytes records);
    // Mask and times of the last log start (empty before one).
    WireBytes LastLogStart();
    void SetSerialNumber(const std::string& serial);  // terminal: 12 characters
    std::string SerialNumber();                       // PIN pad: the text after "05"
    void SetPinPadSerialText(const std::string& text);
    void SetSetting(const std::string& setting);
    std::string Setting();
    // Binary loads as "E9:<slot byte hex>" -> key hex + "/" + version; ASCII loads as the
    // slot character -> the key text (16 hexadecimal characters or the 120-character block).
    std::map<std::string, std::string> Keys();
    std::vector<Received> Log();
    LineStats Stats();
    void ResetLineStats();
    void ClearLog();

  private:
    void Run();
    void Feed(uint8_t byte);
    void FeedBinary(uint8_t byte);
    void FeedAscii(uint8_t byte);
    void HandleBinaryFrame();
    void HandleBinaryRequest(const WireBytes& request, uint32_t lineSpeed);
    void HandleAsciiFrame(uint32_t lineSpeed);
    void AnswerBinary(uint8_t status, const WireBytes& data);
    void SendBlock(const WireBytes& block, bool first);
    void AnswerAscii(const std::string& text);
    void Send(const WireBytes& bytes);
    uint32_t LineSpeed() const;
    // The fault of a request of the command (command key: hex byte or ASCII characters); false
    // when it is answered normally. queued: whether the general queue applies to it.
    bool TakeFault(const std::string& command, bool queued, ScriptedFault& fault);

    struct TargetedFault {
        std::string command;
        int remaining;
        ScriptedFault fault;
    };

    Options options_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::chrono::nanoseconds ByteTime() const;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;

    // Device state.
    uint32_t speed_;
    uint8_t status_ = 0;
    uint16_t extended_ = 0;
    std::deque<ScriptedFault> faults_;
    std::vector<TargetedFault> targeted_;
    WireBytes parameters_;
    size_t readOffset_ = 0;
    int startPackets_ = 0;
    std::vector<WireBytes> logBlocks_;
    std::optional<WireBytes> logRecords_;
    size_t logIndex_ = 0;
    WireBytes lastLogStart_;
    std::string terminalSerial_ = "000000000000";
    std::string pinPadSerial_ = "0000000000000000";
    std::string setting_ = "000";
    std::map<std::string, std::string> keys_;
    std::vector<Received> log_;
    LineStats stats_;
    std::chrono::steady_clock::time_point lastArrival_{};
    bool answered_ = true;  // the last received byte has had its answer started

    // Binary receive state.
    WireBytes frame_;
    bool inFrame_ = false;
    WireBytes request_;
    size_t requestExpected_ = 0;
    WireBytes pendingReply_;
    bool badCheckOnReply_ = false;

    // ASCII receive state.
    int asciiState_ = 0;  // 0 idle, 1 in frame, 2 check byte next
    uint8_t asciiStart_ = 0;
    WireBytes asciiFrame_;
    WireBytes lastAsciiReply_;
    bool awaitingAck_ = false;
    int replyResends_ = 0;
};
