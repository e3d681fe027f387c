// Independent checks of written files with outside tools: xmllint for well-formed XML, iconv
// for valid UTF-8.
#pragma once

#include <string>
#include <vector>

// What `xmllint --noout` reports for the files; empty when every one is well-formed.
std::string XmllintFilesProblems(const std::vector<std::string>& paths);

// True when `iconv -f UTF-8 -t UTF-8` accepts the whole file.
bool IsValidUtf8File(const std::string& path);
