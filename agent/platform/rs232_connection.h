#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/connection.h"
#include "agent/platform/logger_to_file.h"
#include "agent/platform/result.h"

// A COM-port connection. Always connected: failures show only in negative answers and
// LastResult. Logs "Connected" when made, "Disconnected" when destroyed and every byte.
class TRS232Connection : public IConnection, public TLoggerToFile {
  public:
    TRS232Connection(const std::string& logName, IFileSystem* logFileSystem);
    ~TRS232Connection() override;

    int32_t Send(const uint8_t* data, int32_t length) override;
    int32_t Receive(uint8_t* buffer, int32_t size) override;
    uint32_t RemoteAddress() override { return 0; }
    int32_t State() override { return kConnectionConnected; }
    TResult LastResult() override { return lastResult_; }

    // The whole of data within the device's bounded wait, or -1.
    virtual int32_t RawWrite(const uint8_t* data, int32_t length) = 0;
    // Bytes read, 0 when none arrived within the read time-out, -1 on failure.
    virtual int32_t RawRead(uint8_t* buffer, int32_t size) = 0;

  protected:
    void SetLastResult(const TResult& result) { lastResult_ = result; }

  private:
    TResult lastResult_ = TResult::Success();
};
