// Associates the parameter file extensions with the editor in the freedesktop form: a
// shared-mime-info package naming the file type, and a desktop entry that opens such files with
// the editor, both in the user's data directory ($XDG_DATA_HOME, else ~/.local/share).
#pragma once

#include <string>

// The user's data directory; empty when neither XDG_DATA_HOME nor HOME is set.
std::string UserDataDirectory();

// The file type of an extension: "tlv_Document" for ".tlv".
std::string FileTypeName(const std::string& extension);
// What the desktop calls a file of that type ("Файл параметров терминала" for ".tlv"); the type
// name for an extension the editor does not register.
std::string FileTypeComment(const std::string& extension);

// A desktop entry's Exec line for the program, with its path quoted by the entry's rules and the
// file as its one argument; empty when the path cannot be written in an entry.
std::string DesktopExecLine(const std::string& programPath);

// Writes the association of one extension (".tlv") with the program; each file only when it is
// missing or different, and a new package is taken into the user's MIME database
// (update-mime-database, when installed). False when a write failed (the later steps are then
// skipped).
bool RegisterFileType(const std::string& programPath, const std::string& extension);
