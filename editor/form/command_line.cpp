// The editor's command line: open a parameter file, convert it, or merge files into it and save.
#include <sys/stat.h>

#include <filesystem>

#include "core/regular_file.h"
#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/model/lower_case.h"
#include "editor/form/parameter_files.h"
#include "editor/model/silent_abort.h"
#include "editor/model/ui_services.h"
#include "editor/files/whole_file.h"

namespace {

// Why the file cannot be read as a parameter file is; no error when it can.
TFileError FileProblem(const std::string& path) {
    return TRegularFile(path, kMaxParameterFileBytes).Error();
}

// Both names reach the same file (or, where one does not exist yet, name the same path).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

}  // namespace

void TKorvelForm::CheckBatchLoad(const std::string& path, bool replacesSource,
                                 const std::string& target) {
    if (LastLoad.damaged) {
        throw EPlainException(DamageMessage(path, LastLoad) + "\nНичего не записано.");
    }
    if (LastLoad.itemsLeftOut == 0) {
        return;
    }
    if (replacesSource) {
        throw EPlainException(LeftOutMessage(path, LastLoad) + "\nФайл '" + target +
                              "' не записан: результат заменил бы исходный файл.");
    }
    UiServices().MessageBox(LeftOutMessage(path, LastLoad), TMessageKind::Warning, kButtonOk);
}

void TKorvelForm::SaveInBatch(const std::string& path, int type) {
    try {
        SaveDocumentFile(path, type);
    } catch (const EAbort&) {
        // The unattended answer to the empty-data question: nothing was written.
        throw EPlainException("Файл '" + path + "' не записан: нет данных для записи.");
    }
}

void TKorvelForm::ObeyCommandLine() {
    const std::vector<std::string>& args = CommandLine;
    if (args.size() < 2) {
        return;
    }
    const std::string& first = args[1];
    const std::string extension = LowerCased(ExtractFileExt(first));
    const bool batch = args.size() >= 3;
    if (batch) {
        ApplicationTag = -1;
    }
    bool opened = false;
    const bool parameterFile =
        !first.empty() && (extension == ".tlv" || extension == ".tlt" || extension == ".xml");
    const TFileError problem = parameterFile ? FileProblem(first) : TFileError{};
    // A file that is there but refused for what it is (a FIFO, a device, one too large) is told
    // of; a missing one (or a folder) is simply not opened.
    if (problem.Refused()) {
        throw FileReadError(first, problem);
    }
    if (parameterFile && !problem) {
        OpenDocumentFile(first, TMergeMode::Replace);
        odFile.fileName = first;
        UpdateCaption();
        opened = true;
        if (!batch) {
            ReportLoadProblems(first, TMergeMode::Replace);
        }
    }
    if (!batch) {
        return;
    }
    const std::string word = LowerCased(args[2]);
    if (word == "/x" || word == "/xml" || word == "/t") {
        // Converting a file that was not read would write an empty document as a success.
        if (!opened) {
            throw EPlainException("Файл '" + first +
                                  "' не найден или не является файлом параметров");
        }
        const std::string target = ChangeFileExt(first, word == "/t" ? ".tlv" : ".xml");
        CheckBatchLoad(first, SameFile(first, target), target);
        if (word == "/x") {
            SaveInBatch(target, kLegacyXmlFilterIndex);
        } else if (word == "/xml") {
            SaveInBatch(target, kParameterXmlFilterIndex);
        } else {
            SaveInBatch(target, 1);
        }
        CloseWindow();
        return;
    }
    // Merging writes the result over the first file, whatever extension it has.
    if (opened) {
        CheckBatchLoad(first, true, first);
    }
    for (size_t i = 2; i < args.size(); ++i) {
        if (const TFileError error = FileProblem(args[i])) {
            throw FileReadError(args[i], error);
        }
        OpenDocumentFile(args[i], TMergeMode::Merge);
        CheckBatchLoad(args[i], SameFile(args[i], first), first);
    }
    if (extension == ".tlv") {
        SaveInBatch(first, 1);
    } else if (extension == ".xml") {
        SaveInBatch(first, kParameterXmlFilterIndex);
    }
    ModalResult = TSaveAnswer::Yes;
    odFile.fileName = first;
    CloseWindow();
}
