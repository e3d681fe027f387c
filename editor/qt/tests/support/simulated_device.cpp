/*
 * Puts a terminal simulator behind a COM port name for the life of one object: its pseudo-terminal
 * path goes into an environment variable, and the destructor clears that and restores the earlier
 * port number.
 */
#include "editor/qt/tests/support/simulated_device.h"

#include <cstdlib>
#include <string>

#include "editor/form/main_window_shell.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"

namespace {

std::string PortVariable() {
    // With kPort at 7 this gives COM7.
    return "COM" + std::to_string(TSimulatedDevice::kPort);
}

}  // namespace

void ResetSmartPad() {
    if (SmartPad.Connector) {
        SmartPad.Connector->Close();
        SmartPad.Connector.reset();
    }
    SmartPad.ResultCode = 0;
    SmartPad.ExtendedCode = 0;
}

TSimulatedDevice::TSimulatedDevice(TerminalSimulator::Options options)
    : simulator_(std::make_unique<TerminalSimulator>(options)), savedPort_(ComPortNumber) {
    TestApplication();  // registers the window layer's message pump
    ResetSmartPad();
    setenv(PortVariable().c_str(), simulator_->SlavePath().c_str(), 1);
    SuppressMessagePump = 0;
    Select();
}

TSimulatedDevice::~TSimulatedDevice() {
    // This body runs before simulator_ is destroyed, so the link closes while its pseudo-terminal
    // still exists.
    ResetSmartPad();
    unsetenv(PortVariable().c_str());
    SuppressMessagePump = 0;
    ComPortNumber = savedPort_;
}

void TSimulatedDevice::Select() const {
    ComPortNumber = kPort;
}
