/*
 * Implements the timed frame reader on top of the virtual ReadByte, with neutral defaults for
 * connectors that lack a terminator, a state or a receive buffer.
 */
#include "terminal/connector.h"

#include "terminal/message_pump.h"
#include "terminal/mono_clock.h"

const char* const kPortOpenErrorText =
    "Ошибка открытия порта.\n\nНеверный номер порта или порт занят другой программой.";
const char* const kPortWriteErrorText = "Ошибка записи в порт.";
const char* const kPortReadErrorText = "Ошибка чтения из порта.";

void TConnector::ReadFrame(uint8_t* buffer, int32_t& count, int32_t capacity, bool exact) {
    // count is both input and output, so the wanted length is saved before it is cleared.
    const int32_t wanted = count;
    count = 0;
    SetDeadline(InterByteTimeout, Deadline);
    while (!IsExpired(Deadline)) {
        ProcessPendingMessages();
        uint8_t byte = 0;
        if (!ReadByte(byte)) {
            continue;
        }
        // A full buffer stops count, so an exact read of more than capacity bytes ends only by
        // time-out.
        if (count < capacity) {
            buffer[count++] = byte;
        }
        if (exact ? count == wanted : IsFrameComplete(buffer, count)) {
            return;
        }
        // Each received byte restarts the wait.
        SetDeadline(InterByteTimeout, Deadline);
    }
}

bool TConnector::IsFrameComplete(const uint8_t*, int32_t) const {
    return false;
}

uint8_t TConnector::GetState() const {
    return 0;
}

bool TConnector::IsRxEmpty() const {
    return false;
}

void TConnector::FlushRx() {}

void SendByte(TConnector& connector, uint8_t byte) {
    connector.Write(&byte, 1);
}
