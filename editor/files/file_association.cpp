#include "editor/files/file_association.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/regular_file.h"
#include "editor/files/whole_file.h"

namespace {

bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// Writes the text when the file does not hold it already; written tells whether it did.
bool WriteWhenDifferent(const std::string& directory, const std::string& name,
                        const std::string& text, bool* written = nullptr) {
    const std::string path = directory + "/" + name;
    // A file larger than the text differs from it: nothing more of it is read.
    std::string current;
    const TFileError error = AppendRegularFile(path, text.size(), current);
    if (!error && current == text) {
        return true;
    }
    // A pipe or a device in the file's place is neither read nor written.
    if (error.kind == TFileError::TKind::NotRegular) {
        return false;
    }
    if (written != nullptr) {
        *written = true;
    }
    if (!MakeDirectories(directory)) {
        return false;
    }
    try {
        WriteWholeFile(path, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Rebuilds the user's MIME database from its packages, so a new package takes effect; the tool
// is run directly with fixed arguments, and its absence or failure changes nothing else.
void UpdateMimeDatabase(const std::string& mimeDirectory) {
    posix_spawn_file_actions_t quiet;
    if (posix_spawn_file_actions_init(&quiet) != 0) {
        return;
    }
    posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string tool = "update-mime-database";
    std::string directory = mimeDirectory;
    char* argv[] = {tool.data(), directory.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, tool.c_str(), &quiet, nullptr, argv, environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
}

std::string MimeType(const std::string& extension) {
    return "application/x-korvel-" + extension.substr(1);
}

}  // namespace

std::string UserDataDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        return {};
    }
    return std::string(home) + "/.local/share";
}

std::string FileTypeName(const std::string& extension) {
    return extension.substr(extension.empty() || extension[0] != '.' ? 0 : 1) + "_Document";
}

std::string FileTypeComment(const std::string& extension) {
    if (extension == ".tlv") {
        return "Файл параметров терминала";
    }
    if (extension == ".tlt") {
        return "Файл шаблона параметров терминала";
    }
    return FileTypeName(extension);
}

std::string DesktopExecLine(const std::string& programPath) {
    // Inside the quotes of an Exec argument ", `, $ and \ take a backslash; the entry's string
    // rules then double every backslash, and % is doubled as the field-code escape.
    std::string quoted = "\"";
    for (char ch : programPath) {
        if (ch == '\n' || ch == '\r' || ch == '\0') {
            return {};
        }
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') {
            quoted += '\\';
        }
        quoted += ch;
    }
    quoted += '"';
    std::string line;
    for (char ch : quoted) {
        if (ch == '\\') {
            line += "\\\\";
        } else if (ch == '%') {
            line += "%%";
        } else {
            line += ch;
        }
    }
    return line + " %f";
}

bool RegisterFileType(const std::string& programPath, const std::string& extension) {
    const std::string dataDir = UserDataDirectory();
    if (dataDir.empty() || extension.size() < 2 || extension[0] != '.') {
        return false;
    }
    const std::string type = FileTypeName(extension);
    const std::string mime = MimeType(extension);
    const std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        mime +
        "\">\n"
        "    <comment>" +
        FileTypeComment(extension) +
        "</comment>\n"
        "    <glob pattern=\"*" +
        extension +
        "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    bool packageWritten = false;
    if (!WriteWhenDifferent(dataDir + "/mime/packages", "korvel-" + type + ".xml", package,
                            &packageWritten)) {
        return false;
    }
    if (packageWritten) {
        UpdateMimeDatabase(dataDir + "/mime");
    }
    const std::string exec = DesktopExecLine(programPath);
    if (exec.empty()) {
        return false;
    }
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Настройка терминалов\n"
        "Exec=" +
        exec +
        "\n"
        "MimeType=" +
        mime +
        ";\n"
        "NoDisplay=true\n";
    return WriteWhenDifferent(dataDir + "/applications", "korvel-" + type + ".desktop", entry);
}
