// File names and save dialog entries of the parameter files (the file commands themselves are
// members of TKorvelForm).
#pragma once

#include <string>

// Save dialog entries of parameter editing that choose an XML format for an ".xml" name.
constexpr int kLegacyXmlFilterIndex = 3;
constexpr int kParameterXmlFilterIndex = 4;

// The extension of the path's last component, with its dot ("" when it has none).
std::string ExtractFileExt(const std::string& path);
// The path with the extension of its last component replaced (or added).
std::string ChangeFileExt(const std::string& path, const std::string& extension);
