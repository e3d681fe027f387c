// The port and speed every device operation connects at. The port is the process's; the speed
// is the main window's choice (its speed menu, SETTINGS.INI General/Speed), which the window's
// layer tells through SetSpeedChoice, so the device commands need nothing of the window.
#pragma once

// The COM port of the terminal (SETTINGS.INI General/ComPort); device operations use its low byte.
extern int ComPortNumber;

// True when 9600 is the speed chosen now.
using TSpeedChoice = bool (*)();
// The choice GetBaudRate asks from now on; null: none (115200).
void SetSpeedChoice(TSpeedChoice choice);

// 9600 when the speed choice says 9600, else 115200.
int GetBaudRate();
