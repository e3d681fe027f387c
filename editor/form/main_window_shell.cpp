// The main window's start-up state, its settings, the error texts of the resource, the save
// question and the port and speed menus, without a window.
#include "editor/form/main_window_shell.h"

#include <dirent.h>
#include <limits.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/form/error_text.h"
#include "editor/files/file_system.h"
#include "editor/form/korvel_form.h"
#include "editor/files/mem_ini_file.h"
#include "editor/model/silent_abort.h"

TKorvelForm* KorvelForm = nullptr;

namespace {

const char kGeneral[] = "General";

// The whole text as a decimal integer; false for anything else.
bool ParseInteger(const std::string& text, int& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Device operations connect at the speed menu's choice: 9600 when its 9600 item is ticked,
// else 115200, also while no window exists.
bool Speed9600Ticked() {
    return KorvelForm != nullptr && KorvelForm->Speed9600;
}
[[maybe_unused]] const bool speedChoiceSet = (SetSpeedChoice(&Speed9600Ticked), true);

}  // namespace

std::string ExecutableDirectory() {
    const std::string exe = ExecutablePath();
    if (exe.empty()) {
        return ".";
    }
    const size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

namespace {

// The name of the directory's entry that equals the name without regard to case (Latin and
// Cyrillic letters, as SETTINGS.INI keys compare); the name itself when it exists as written or
// nothing matches.
std::string EntryNameNoCase(const std::string& directory, const std::string& name) {
    const std::string exact = directory + "/" + name;
    if (FileExists(exact)) {
        return name;
    }
    std::string found = name;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (SameTextNoCase(entry->d_name, name)) {
                found = entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

}  // namespace

std::string FindFileNoCase(const std::string& directory, const std::string& name) {
    return directory + "/" + EntryNameNoCase(directory, name);
}

std::string FindPathNoCase(const std::string& path) {
    std::string text = path;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string found = text.starts_with('/') ? "/" : "";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string component = text.substr(start, end - start);
        start = end + 1;
        if (component.empty()) {
            continue;
        }
        const std::string directory = found.empty() ? "." : found;
        const std::string entry = component == "." || component == ".."
                                      ? component
                                      : EntryNameNoCase(directory, component);
        if (found.empty()) {
            found = entry;
        } else if (found == "/") {
            found += entry;
        } else {
            found += "/" + entry;
        }
    }
    return found;
}

TActionSnapshot TakeActionSnapshot(const TKorvelForm& form, bool dataPageActive,
                                   bool tlvOnClipboard, bool tliOnClipboard) {
    TActionSnapshot s;
    s.busy = form.Busy != 0;
    s.expertMode = form.ExpertMode != 0;
    s.documentMode = form.DocumentMode;
    s.hasData = form.DataTree->GetFirst() != nullptr;
    s.resource = form.ResourceBytes.Size() > 0;
    s.tlvFormat = form.TlvFormatRegistered;
    s.tliFormat = form.TliFormatRegistered;
    s.tlvOnClipboard = tlvOnClipboard;
    s.tliOnClipboard = tliOnClipboard;
    s.selectionMode = form.SelectionMode;
    s.dataPageActive = dataPageActive;
    TTreeNode* focused = form.DataTree->FocusedNode();
    if (focused == nullptr) {
        return s;
    }
    s.focused = true;
    s.focusedDisabled = focused->Disabled();
    s.focusedIsTop = form.FindTopElement(focused) == focused;
    if (const TvstNodeData* data = focused->Data()) {
        s.focusedHasRecord = true;
        s.flags = data->flags;
        s.tag = data->tag;
    }
    TTreeNode* parent = focused->Parent();
    if (parent != nullptr && parent != form.DataTree->Root() && parent->Data() != nullptr) {
        s.parentHasRecord = true;
        s.parentFlags = parent->Data()->flags;
    }
    return s;
}

void TKorvelForm::FormCreate(const std::string& directory, std::vector<std::string> commandLine) {
    KorvelForm = this;
    StructureTree = &vstStrucTree;
    DataTree = &vstTagTree;
    DocumentMode = TDocumentMode::None;
    StructureLoaded = 0;
    Busy = 0;
    ModalResult = TSaveAnswer::None;
    CommandLine = std::move(commandLine);
    // A batch run has converted nothing until a save completes.
    ApplicationTag = CommandLine.size() > 2 ? -1 : 0;

    ProgramDirectory = directory;
    SettingsPath = FindFileNoCase(directory, "SETTINGS.INI");
    ResourcePath = FindFileNoCase(FindFileNoCase(directory, "PIECES"), "ERRMSG.TLV");
    // A settings file refused for what it is, or one that is no text, is told of; the defaults
    // apply, as without one, and the file is never written.
    TFileError settingsError;
    settingsRefused_ = !Settings.LoadFromFile(SettingsPath, &settingsError) &&
                       settingsError.Refused();
    if (settingsRefused_) {
        UiServices().MessageBox("Не удалось прочитать файл настроек\n" + SettingsPath + "\n" +
                                    FileErrorText(settingsError) +
                                    "\nДействуют настройки по умолчанию, файл останется без "
                                    "изменений.",
                                TMessageKind::Warning, kButtonOk);
    } else if (Settings.NotText()) {
        UiServices().MessageBox("Файл настроек " + SettingsPath +
                                    " не является текстовым: в нём есть нулевые байты.\n"
                                    "Действуют настройки по умолчанию; файл не будет изменён.",
                                TMessageKind::Warning, kButtonOk);
    }
    ShowTags = Settings.ReadInteger(kGeneral, "ShowTags", 0) == 1;
    ComPortNumber = Settings.ReadInteger(kGeneral, "ComPort", 1);
    Speed9600 = Settings.ValueExists(kGeneral, "Speed") &&
                Settings.ReadString(kGeneral, "Speed", "") == "9600";
    Speed115200 = Settings.ReadString(kGeneral, "Speed", "115200") == "115200";
    DocumentUntitled = false;
    ExpertMode = 0;
}

void TKorvelForm::InitTLVResource() {
    FreeTLVResource();
    // A missing or unreadable resource goes unmentioned; one refused for what it is is told of.
    if (const TFileError error = ResourceBytes.LoadFromFile(ResourcePath, kMaxParameterFileBytes);
        error.Refused()) {
        UiServices().MessageBox(
            "Не загружен файл ресурсов:\n" + ResourcePath + "\n" + FileErrorText(error),
            TMessageKind::Warning, kButtonOk);
    }
    ResourceBytes.SetPosition(0);
    ResourceStream = std::make_unique<TLVStream>(&ResourceBytes);
}

void TKorvelForm::FreeTLVResource() {
    ResourceStream.reset();
    ResourceBytes.Clear();
}

int TKorvelForm::FindResourceText(uint32_t code, uint32_t tag, void* destination,
                                  uint32_t* length) const {
    if (!ResourceStream) {
        return 0;
    }
    return ResourceStream->FindRecordValue(code, tag, destination, length);
}

std::string TKorvelForm::GetErrorText(int code) const {
    return ErrorText(ResourceStream.get(), code);
}

std::string TKorvelForm::GetErrorHint(int code) const {
    return ErrorHint(ResourceStream.get(), code);
}

void TKorvelForm::ReadSettingText(const std::string& section, const std::string& key,
                                  const std::string& defaultText, char* destination,
                                  size_t capacity) const {
    if (destination == nullptr || capacity == 0) {
        return;
    }
    const std::string text = Settings.ReadString(section, key, defaultText);
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

void TKorvelForm::QuerySaveChanges() {
    if (ModalResult == TSaveAnswer::Yes) {
        if (DocumentModified) {
            // A save that fails or is cancelled forgets the answer, so the next question asks
            // again and the window can still be closed by answering No.
            try {
                FileSaveActionExecute();
            } catch (...) {
                ModalResult = TSaveAnswer::None;
                throw;
            }
            if (DocumentModified) {
                ModalResult = TSaveAnswer::None;
                Abort();
            }
        }
        return;
    }
    if (!DocumentModified) {
        return;
    }
    const TDialogResult answer = UiServices().MessageBox(
        "Данные были изменены!\nСохранить изменения?", TMessageKind::Confirmation,
        kButtonsYesNoCancel | DefaultButton(kButtonYes));
    if (answer == TDialogResult::Yes) {
        FileSaveActionExecute();
        // A cancelled Save As saved nothing: that cancels the command too.
        if (DocumentModified) {
            Abort();
        }
        ModalResult = TSaveAnswer::Yes;
    } else if (answer == TDialogResult::No) {
        ModalResult = TSaveAnswer::No;
    } else {
        Abort();
    }
}

std::string TKorvelForm::PortCaption() const {
    return "Порт: COM " + std::to_string(ComPortNumber);
}

void TKorvelForm::COM11Click() {
    IUiServices& ui = UiServices();
    const std::string text = InputBox(ui, "Порт для связи с терминалом",
                                      "Укажите СОМ-порт:", std::to_string(ComPortNumber));
    int number = 0;
    if (ParseInteger(text, number)) {
        if (number >= kMinComPort && number <= kMaxComPort) {
            ComPortNumber = number;
        } else {
            ui.MessageBox("Номер порта должен быть от 1 до 255", TMessageKind::Warning, kButtonOk);
        }
    }
    Settings.WriteInteger(kGeneral, "ComPort", ComPortNumber);
}

void TKorvelForm::SpeedItemClick(int speed) {
    if (speed == 9600) {
        Speed9600 = !Speed9600;
        Speed115200 = !Speed9600;
    } else {
        Speed115200 = !Speed115200;
        Speed9600 = !Speed115200;
    }
    Settings.WriteString(kGeneral, "Speed", Speed9600 ? "9600" : "115200");
}

void TKorvelForm::ShowTagsActionExecute() {
    ShowTags = !ShowTags;
    Settings.WriteString(kGeneral, "ShowTags", ShowTags ? "1" : "0");
}

bool TKorvelForm::WriteSettings() const {
    // Only what the run changed goes back, onto the file as it is now: what was written to it
    // meanwhile stays. A run that changed nothing writes nothing, so a directory the user may
    // not write to gives no error either.
    if (!Settings.HasChanges()) {
        return true;
    }
    TMemIniFile current;
    if (TFileError error; !current.LoadFromFile(SettingsPath, &error)) {
        // Refused at the start as well: the user was told then, and the file stays as it is.
        return settingsRefused_ && error.Refused();
    }
    if (current.NotText()) {
        return Settings.NotText();  // told at the start already
    }
    const std::string read = current.SaveToBytes();
    Settings.ApplyChangesTo(current);
    return current.SaveToBytes() == read || current.SaveToFile(SettingsPath);
}

void TKorvelForm::SetBusy(uint8_t on) {
    Busy = on;
    if (View != nullptr) {
        View->ApplyBusyState();
    }
}
