// The New command: a parameter set joined from the fragment files that the wizard's answers name.
#include "editor/form/korvel_form.h"
#include "editor/model/load_report.h"
#include "editor/form/main_window_shell.h"
#include "editor/files/whole_file.h"

std::vector<std::string> TKorvelForm::FragmentPaths(const TWizardWalk& walk) const {
    const std::string location = walk.Location();
    // Without a location the names are taken relative to the current directory.
    const std::string folder = location.empty() ? "" : ProgramDirectory + "/" + location + "/";
    std::vector<std::string> paths;
    paths.reserve(walk.ResultFiles().size());
    for (const TWizardWalk::TResultFile& file : walk.ResultFiles()) {
        paths.push_back(FindPathNoCase(folder + file.name));
    }
    return paths;
}

void TKorvelForm::FileNewActionExecute() {
    QuerySaveChanges();
    TWizardWalk walk(Settings, UiServices());
    ShowWizard(walk);
    if (walk.Result() != TWizardResult::Ok) {
        return;
    }
    const std::vector<std::string> paths = FragmentPaths(walk);
    MemoryStream stream;
    std::vector<uint64_t> starts;
    for (const std::string& path : paths) {
        starts.push_back(stream.Size());
        AppendWholeFile(path, stream);
    }
    LoadDocumentStream(TDocumentKind::Parameters, stream, TMergeMode::Replace);
    DocumentModified = true;
    DocumentUntitled = true;
    ForgetFileName();
    if (LastLoad.damaged) {
        // Named as a file is: the fragment where the damage begins, and the offset in it.
        size_t fragment = 0;
        while (fragment + 1 < starts.size() && starts[fragment + 1] <= LastLoad.damageOffset) {
            ++fragment;
        }
        TLoadReport report = LastLoad;
        report.damageOffset -= starts.empty() ? 0 : starts[fragment];
        UiServices().MessageBox(DamageMessage(paths.empty() ? "" : paths[fragment], report),
                                TMessageKind::Warning, kButtonOk);
    }
}
