// The editor's entry point: the application object, the user-interface services, the message
// pump and the main window; returns the process exit code.
#pragma once

int RunKorvel(int argc, char** argv);

// The message pump of device waits: every pending event, unless SuppressMessagePump is set.
void InstallMessagePump();
