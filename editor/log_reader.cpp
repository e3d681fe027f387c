/*
 * Reads a terminal's log block by block over a serial port. Open comes first, then Start for the
 * range and Next for the following blocks. Both reads fill the same member buffer, so a returned
 * span holds its data only until the next read. A failed status or read goes through Fail, which
 * closes the port and throws.
 */
#include "editor/log_reader.h"

#include "editor/korvel_form.h"
#include "editor/main_window_shell.h"
#include "terminal/app_exception.h"
#include "terminal/message_pump.h"

void TLogReader::Open() {
    SuppressMessagePump = 1;
    try {
        pad_.Connect(static_cast<uint8_t>(ComPortNumber), static_cast<uint32_t>(GetBaudRate()),
                     0);
    } catch (...) {
        Close();  // a port failure too leaves the port closed
        throw;
    }
    if (!pad_.GetStatus()) {
        Fail();
    }
    connected_ = true;
}

std::span<const uint8_t> TLogReader::Start(uint32_t from, uint32_t to, const TLogMask* mask) {
    if (!pad_.StartLogRead(from, to, mask ? mask->data() : nullptr, block_, sizeof block_,
                           &length_)) {
        Fail();
    }
    return {block_, static_cast<size_t>(length_)};
}

std::span<const uint8_t> TLogReader::Next(const TLogMask* mask) {
    if (!pad_.NextLogRead(mask ? mask->data() : nullptr, block_, sizeof block_, &length_)) {
        Fail();
    }
    return {block_, static_cast<size_t>(length_)};
}

void TLogReader::Close() {
    if (pad_.Connector) {
        pad_.Connector->Close();
    }
    connected_ = false;
}

void TLogReader::Fail() {
    // The device's code is fetched while the connection is still open, since Close comes before
    // the throw.
    const int code = pad_.DeviceErrorCode();
    Close();
    throw EPlainException(kLogTerminalError, code);
}

const TLVStream& RequireLogResource(const TKorvelForm& form) {
    if (form.ResourceBytes.Size() == 0 || !ResourceStream) {
        throw EPlainException("Не загружен файл ресурсов:\n" + form.ResourcePath);
    }
    return *ResourceStream;
}
