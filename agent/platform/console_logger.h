/*
 * Declares a console logging interface and an implementation with empty bodies, which can be
 * called like a real logger and discards its arguments.
 */
#pragma once

#include <cstdint>

class ILoggerToConsole {
  public:
    // Virtual so that deleting through the interface runs the implementation's destructor.
    virtual ~ILoggerToConsole() = default;
    virtual void Write(uint32_t first, uint32_t second) = 0;
    virtual void WriteValue(uint32_t first, uint32_t second) = 0;
    virtual void WriteText(uint32_t text) = 0;
    virtual void WriteDump(uint32_t first, uint32_t second) = 0;
};

// The system object's console logger: the agent logs nothing to the console.
class TLoggerToConsoleDummy : public ILoggerToConsole {
  public:
    void Write(uint32_t, uint32_t) override {}
    void WriteValue(uint32_t, uint32_t) override {}
    void WriteText(uint32_t) override {}
    void WriteDump(uint32_t, uint32_t) override {}
};
