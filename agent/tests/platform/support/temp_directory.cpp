/*
 * Makes a uniquely named directory for one test and deletes it with the object; the names given to
 * the file methods are taken relative to it. Creating the directory and writing a file throw on
 * failure, while a failed removal is ignored and reading a file that cannot be opened gives an
 * empty string.
 */
#include "agent/tests/platform/support/temp_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

TempDirectory::TempDirectory() {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "agent-test-XXXXXX").string();
    // mkdtemp overwrites the trailing X characters in place, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = name.data();
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream file(PathOf(name), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + PathOf(name));
    }
}

std::string TempDirectory::ReadFile(const std::string& name) const {
    std::ifstream file(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool TempDirectory::Exists(const std::string& name) const {
    return std::filesystem::exists(PathOf(name));
}
