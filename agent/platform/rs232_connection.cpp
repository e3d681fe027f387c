/*
 * Adds logging to the raw reads and writes that a derived class supplies, passing their return
 * values on unchanged.
 */
#include "agent/platform/rs232_connection.h"

TRS232Connection::TRS232Connection(const std::string& logName, IFileSystem* logFileSystem)
    : TLoggerToFile(logName, logFileSystem, 0) {
    Log(kLogConnected);
}

TRS232Connection::~TRS232Connection() {
    Log(kLogDisconnected);
}

int32_t TRS232Connection::Send(const uint8_t* data, int32_t length) {
    const int32_t written = RawWrite(data, length);
    // Only bytes actually transferred are logged; with 0 or a negative answer there is no data to
    // record.
    if (written > 0) {
        Log(kLogSent, data, static_cast<uint32_t>(written));
    }
    return written;
}

int32_t TRS232Connection::Receive(uint8_t* buffer, int32_t size) {
    const int32_t read = RawRead(buffer, size);
    if (read > 0) {
        Log(kLogReceived, buffer, static_cast<uint32_t>(read));
    }
    return read;
}
