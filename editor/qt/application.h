// The editor's entry point: the application object, the user-interface services, the message
// pump and the main window; returns the process exit code.
#pragma once

#include <QString>

int RunKorvel(int argc, char** argv);

// The application object's name, Qt's display locale Russian (the C library's numbers stay in the
// C locale) and Qt's own texts in Russian (buttons, file dialogs), from qtbase_ru.qm in Qt's
// translations folder; false when that file could not be loaded. No display name is set: the
// platform would append it to every window caption.
bool SetUpApplication();

// The message pump of device waits: every pending event, unless SuppressMessagePump is set.
void InstallMessagePump();
