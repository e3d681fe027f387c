#pragma once
// Runs outside programs (iconv, openssl) as independent checks, and gives tests a scratch folder.

#include <cstdint>
#include <string>
#include <vector>

namespace coretest {

struct ToolResult {
    int status = -1;  // exit status, -1 when the program could not be started or was killed
    std::string out;
    std::string err;
};

// Runs args[0] (searched on PATH) with the arguments, no shell, and collects its output.
ToolResult RunTool(const std::vector<std::string>& args);

// iconv's conversion of the bytes between two encodings, as an independent check; a failure
// of iconv fails the test.
std::string Iconv(const std::string& from, const std::string& to, const std::string& bytes);

// A fresh folder under the system's temporary directory, removed with its content.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace coretest
