// The main window's process-wide state and its helpers that need no window: the COM port and
// speed of every device operation (device_port.h), the error-text resource (resource_stream.h)
// and the file names beside the executable. The members of the main window itself are in
// korvel_form.h.
#pragma once

#include <memory>
#include <string>

#include "editor/form/action_rules.h"
#include "editor/device/device_port.h"
#include "editor/files/resource_stream.h"

class TKorvelForm;

// The main window's model while it exists (the dialogs read its trees and lookups).
extern TKorvelForm* KorvelForm;

// Port numbers the port box accepts.
constexpr int kMinComPort = 1;
constexpr int kMaxComPort = 255;

// The directory of the running executable.
std::string ExecutableDirectory();
// The entry of the directory whose name equals the name without regard to case; the directory
// joined with the name when there is none.
std::string FindFileNoCase(const std::string& directory, const std::string& name);
// The path with "\" taken as "/" and each component matched without regard to case in its
// folder (as FindFileNoCase); components that match nothing stay as written. A relative path
// stays relative to the current directory.
std::string FindPathNoCase(const std::string& path);

// The state the action rule reads, taken from the model. dataPageActive: the window shows the
// data page; the clipboard flags tell whether a format is on the clipboard now.
TActionSnapshot TakeActionSnapshot(const TKorvelForm& form, bool dataPageActive,
                                   bool tlvOnClipboard, bool tliOnClipboard);
