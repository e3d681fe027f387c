#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/rs232_connection.h"

// A COM-port connection on a non-blocking terminal descriptor.
class TPosixRS232Connection : public TRS232Connection {
  public:
    // How long a read waits for the first byte.
    static constexpr int kReadTimeoutMs = 10;
    // A write fails when the line takes no byte for this long.
    static constexpr int kWriteStallMs = 1000;

    // Takes ownership of descriptor, an open terminal set up for baud bits per second.
    TPosixRS232Connection(const std::string& logName, IFileSystem* logFileSystem, int descriptor,
                          uint32_t baud);
    TPosixRS232Connection(const TPosixRS232Connection&) = delete;
    TPosixRS232Connection& operator=(const TPosixRS232Connection&) = delete;
    ~TPosixRS232Connection() override;

    // Waits until every byte is taken; a line that stalls, or does not drain within twice
    // its transmission time plus kWriteStallMs, fails with 20003. A hang-up fails at once.
    int32_t RawWrite(const uint8_t* data, int32_t length) override;
    // A hang-up is a failure (20003), not "nothing yet".
    int32_t RawRead(uint8_t* buffer, int32_t size) override;

    int Descriptor() const { return descriptor_; }

  private:
    int32_t Fail(int errnoValue);

    int descriptor_;
    uint32_t baud_;
};

// Releases a COM port descriptor: drops the exclusive mode (it outlives the close on a
// pseudo-terminal) and closes it.
void ClosePortDescriptor(int descriptor);
