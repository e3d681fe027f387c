#include "editor/device/device_port.h"

int ComPortNumber = 1;

namespace {

// Constant-initialised, so a choice installed by another file's static initialisation stays.
TSpeedChoice speedChoice = nullptr;

}  // namespace

void SetSpeedChoice(TSpeedChoice choice) {
    speedChoice = choice;
}

int GetBaudRate() {
    return speedChoice != nullptr && speedChoice() ? 9600 : 115200;
}
