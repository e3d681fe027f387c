// The value PIN pads receive in slot 9 after a PIN key or a KLK in ASCII mode. It is a secret of
// the installation, so it lives in a file of its own that only its owner may read, named by
// SETTINGS.INI ([General] Slot9KeyFile, default "slot9.key" in the application directory); never
// in the program or in SETTINGS.INI, which is written back whole.
//
// The file holds 32 hexadecimal digits (blanks between them and one line end allowed) whose two
// halves of 16 digits are equal and not all zero.
#pragma once

#include <string>

#include "editor/device/key_material.h"

class TMemIniFile;

inline constexpr char kSlot9KeyFileKey[] = "Slot9KeyFile";
inline constexpr char kDefaultSlot9KeyFile[] = "slot9.key";

// The file SETTINGS.INI names; a relative name is taken from the application directory.
std::string Slot9KeyFilePath(const TMemIniFile& settings, const std::string& applicationDirectory);

// Reads the key (16 bytes) into key; "" when it was taken, otherwise the message for the user,
// naming the file and the rule it breaks (key then holds nothing). A file that group or others may
// read or write, that another user owns, that is a symbolic link or not a regular file, or whose
// content is not of the form above is refused.
std::string ReadSlot9KeyFile(const std::string& path, TKeyBytes& key);
