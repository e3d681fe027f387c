/*
 * Keeps one process-wide handler in a function-local static, which is constructed on first use and
 * so is ready even during static initialization.
 */
#include "terminal/message_pump.h"

#include <utility>

uint8_t SuppressMessagePump = 0;

namespace {
std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void SetMessagePumpHandler(std::function<void()> handler) {
    Handler() = std::move(handler);
}

void ProcessPendingMessages() {
    if (SuppressMessagePump != 0) {
        return;
    }
    if (auto& handler = Handler()) {
        handler();
    }
}
