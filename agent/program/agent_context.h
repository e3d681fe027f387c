#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class IFileSystem;

// What the service control thread and the work thread share.
struct TAgentContext {
    std::atomic<bool> stop{false};
    // COM port of the terminal from pinpad.ini; 0 when not configured.
    uint16_t comPort = 0;
};

// The one context of the process, created (and pinpad.ini read) on first use; safe when two
// threads ask for it at once.
TAgentContext& AgentContext();

// ComPort of pinpad.ini beside the executable, low 16 bits.
uint16_t ReadComPort();
// Enabled of agent.ini beside the executable is not 0; read afresh at every call. A file that
// is there but cannot be read keeps the answer of the last reading (false before any).
bool IsAgentEnabled();
// The same through a given file system, with the last reading kept in lastEnabled.
bool IsAgentEnabled(IFileSystem& fileSystem, int32_t& lastEnabled);
// Called with the file's name, once per file, when a settings file is longer than the
// reader takes; the console run prints it, the service says nothing.
void SetSettingsCutNotice(std::function<void(const std::string&)> notice);
