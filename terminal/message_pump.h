#pragma once

#include <cstdint>
#include <functional>

// While a binary-mode reply is awaited the connector calls ProcessPendingMessages, so the
// window layer (registered with SetMessagePumpHandler) can keep painting. Dialogs that must
// not dispatch anything during device work set SuppressMessagePump to 1.
extern uint8_t SuppressMessagePump;

// Installs the window layer's "process every pending message" routine; an empty function
// removes it.
void SetMessagePumpHandler(std::function<void()> handler);

// Runs the registered handler unless SuppressMessagePump is set or none is registered.
void ProcessPendingMessages();
