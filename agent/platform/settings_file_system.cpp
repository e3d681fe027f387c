#include "agent/platform/settings_file.h"
#include "agent/platform/system.h"

// Apart from the reader itself, so that code reading through an explicit file system does
// not pull in the system object.
TSettingsFile::TSettingsFile(const std::string& name)
    : TSettingsFile(name, *GetSystem().FileSystem()) {}
