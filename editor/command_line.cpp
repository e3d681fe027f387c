// The editor's command line: open a parameter file, convert it, or merge files into it and save.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "editor/korvel_form.h"
#include "editor/parameter_files.h"
#include "terminal/app_exception.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes of Cyrillic text can be where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

bool IsFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void TKorvelForm::ObeyCommandLine() {
    const std::vector<std::string>& args = CommandLine;
    if (args.size() < 2) {
        return;
    }
    const std::string& first = args[1];
    const std::string extension = Lower(ExtractFileExt(first));
    bool opened = false;
    if (!first.empty() && (extension == ".tlv" || extension == ".tlt" || extension == ".xml") &&
        IsFile(first)) {
        OpenDocumentFile(first, 0);
        odFile.fileName = first;
        UpdateCaption();
        opened = true;
    }
    if (args.size() < 3) {
        return;
    }
    ApplicationTag = -1;
    const std::string word = Lower(args[2]);
    if (word == "/x" || word == "/xml" || word == "/t") {
        // Converting a file that was not read would write an empty document as a success.
        if (!opened) {
            throw EPlainException("Файл '" + first +
                                  "' не найден или не является файлом параметров");
        }
        if (word == "/x") {
            SaveDocumentFile(ChangeFileExt(first, ".xml"), kLegacyXmlFilterIndex);
        } else if (word == "/xml") {
            SaveDocumentFile(ChangeFileExt(first, ".xml"), kParameterXmlFilterIndex);
        } else {
            SaveDocumentFile(ChangeFileExt(first, ".tlv"), 1);
        }
        CloseWindow();
        return;
    }
    for (size_t i = 2; i < args.size(); ++i) {
        if (!IsFile(args[i])) {
            return;
        }
        OpenDocumentFile(args[i], 1);
    }
    if (extension == ".tlv") {
        SaveDocumentFile(first, 1);
    } else if (extension == ".xml") {
        SaveDocumentFile(first, kParameterXmlFilterIndex);
    }
    ModalResult = 1;
    odFile.fileName = first;
    CloseWindow();
}
