// The document as files: reading every supported format into one TLV stream, writing binary
// TLV, the XML parameter file and the legacy XML format, and the Open, Append, Save and Save As
// commands.
#include "editor/form/parameter_files.h"

#include <memory>
#include <string>
#include <vector>

#include "core/system_error_text.h"
#include "core/tag_resolver.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"
#include "editor/model/app_exception.h"
#include "editor/files/file_system.h"
#include "editor/form/korvel_form.h"
#include "editor/files/legacy_xml_reader.h"
#include "editor/files/legacy_xml_writer.h"
#include "editor/model/lower_case.h"
#include "editor/model/on_exit.h"
#include "editor/form/progress_texts.h"
#include "editor/model/silent_abort.h"
#include "editor/files/whole_file.h"

namespace {

const char kOpenFilter[] =
    "Файлы параметров (*.tlv;*.xml)|*.tlv;*.xml|Файлы параметров (*.tlv;*.R)|*.tlv;*.R??;*.R|"
    "Файлы шаблонов параметров (*.tlt)|*.tlt|Файлы параметров XML (*.xml)|*.xml";
const char kExpertOpenFilter[] =
    "Файлы параметров, шаблонов или описаний (*.tlv;*.tli;*.xml;*.tlt)|"
    "*.tlv;*.tli;*.tlt;*.xml|Файлы параметров (*.tlv;*.R)|*.tlv;*.R??;*.R|"
    "Файлы шаблонов параметров (*.tlt)|*.tlt|Файлы параметров XML (*.xml)|*.xml";
const char kParameterSaveFilter[] =
    "Файлы параметров (*.tlv)|*.tlv|Файлы шаблонов параметров (*.tlt)|*.tlt|"
    "Старые файлы параметров XML (*.xml)|*.xml|Новые файлы параметров XML (*.xml)|*.xml";
const char kDescriptionSaveFilter[] =
    "Файлы описаний параметров (*.tli;*.xml)|*.tli;*.xml|"
    "Файлы описаний параметров (*.tli)|*.tli|"
    "Файлы описаний параметров XML (*.xml)|*.xml";

// The reason of a failed read as its own line: the reader's last error diagnostic, a system
// error in the user's words; empty when the reader gave none.
std::string XmlReasonLine(const std::vector<XmlMessage>& messages) {
    for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
        if (m->warning) {
            continue;
        }
        if (m->systemError != 0) {
            return "\n" + SystemErrorText(m->systemError);
        }
        if (m->text == "XML_ERROR_EMPTY_DOCUMENT") {
            return "\nфайл пуст";
        }
        if (m->xmlLine > 0) {
            return "\nошибка разметки XML в строке " + std::to_string(m->xmlLine) + " (" + m->text +
                   ")";
        }
        std::string text = m->text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.rfind("Error: ", 0) == 0) {
            text.erase(0, 7);
        }
        return text.empty() ? "" : "\n" + text;
    }
    return "";
}

}  // namespace

std::string ExtractFileExt(const std::string& path) {
    const size_t name = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) {
        return "";
    }
    return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const std::string current = ExtractFileExt(path);
    return path.substr(0, path.size() - current.size()) + extension;
}

TDocumentKind TKorvelForm::ReadDocumentFile(const std::string& path, MemoryStream& stream) {
    const std::string extension = LowerCased(ExtractFileExt(path));
    TDocumentKind kind;
    if (extension == ".tli") {
        kind = TDocumentKind::Description;
    } else if (extension == ".tlv" || extension == ".tlt" || extension == ".xml" ||
               extension.compare(0, 2, ".r") == 0) {
        kind = TDocumentKind::Parameters;
    } else {
        throw EPlainException("Неизвестный тип файла");
    }
    if (extension != ".xml") {
        LoadWholeFile(path, stream);
        return kind;
    }
    // Told apart before the XML parameter reader is asked, which would report the root it misses.
    if (tinyxml2::XMLDocument legacy; ReadLegacyXmlFile(path, legacy)) {
        return ReadLegacyXmlDocument(legacy, stream);
    }
    TlvBuffer run;
    bool isDescription = false;
    std::vector<XmlMessage> messages;
    uint8_t code;
    {
        ScopedXmlMessageSink sink([&messages](const XmlMessage& m) { messages.push_back(m); });
        code = LoadTlvFromXml(path, &run, &isDescription);
    }
    const std::unique_ptr<uint8_t[]> bytes(run.data);
    stream.Clear();
    switch (code) {
        case kXmlOk:
            stream.Write(run.data, run.length);
            stream.SetPosition(0);
            sdFile.filterIndex = kParameterXmlFilterIndex;
            return isDescription ? TDocumentKind::Description : TDocumentKind::Parameters;
        case kXmlBadVersion:
            throw EPlainException("Версия xml файла не поддерживается. Нужен новый Korvel.");
        case kXmlNoRoot: {
            tinyxml2::XMLDocument document;
            LoadXmlDocumentFile(path, document);
            // Well-formed XML of neither format would otherwise open as an empty document.
            if (!IsLegacyXmlDocument(document)) {
                throw EPlainException("Файл '" + path + "' не является файлом параметров XML");
            }
            return ReadLegacyXmlDocument(document, stream);
        }
        default:
            throw EPlainException("Файл xml поврежден" + XmlReasonLine(messages));
    }
}

TDocumentKind TKorvelForm::ReadLegacyXmlDocument(const tinyxml2::XMLDocument& document,
                                                 MemoryStream& stream) {
    const std::vector<uint8_t> legacy = XmlDocumentToTLV(document);
    stream.Clear();
    stream.Write(legacy.data(), static_cast<uint32_t>(legacy.size()));
    stream.SetPosition(0);
    // A later Save writes the format that was read.
    sdFile.filterIndex = kLegacyXmlFilterIndex;
    return TDocumentKind::Parameters;
}

void TKorvelForm::OpenDocumentFile(const std::string& path, TMergeMode merge) {
    ShowProgress(kProgressReading);
    TOnExit hide{[this] { HideProgress(); }};
    ProcessPaintMessages();
    MemoryStream stream;
    const TDocumentKind kind = ReadDocumentFile(path, stream);
    try {
        LoadDocumentStream(kind, stream, merge);
    } catch (const ENothingReadable&) {
        throw EPlainException(NotParameterFileMessage(path));
    }
}

std::string TKorvelForm::GetFilterExtension(const TFileDialog* dialog) {
    if (dialog == nullptr) {
        return "";
    }
    if (!dialog->defaultExt.empty()) {
        return dialog->defaultExt[0] == '.' ? dialog->defaultExt : "." + dialog->defaultExt;
    }
    if (dialog->filterIndex < 1) {
        return "";
    }
    const std::string& filter = dialog->filter;
    size_t start = 0;
    for (int bars = 0; bars < 2 * dialog->filterIndex - 1; ++bars) {
        start = filter.find('|', start);
        if (start == std::string::npos) {
            return "";
        }
        ++start;
    }
    std::string pattern = filter.substr(start, filter.find('|', start) - start).substr(0, 100);
    // The first pattern of a list only: "*.tli;*.xml" gives ".tli".
    pattern = pattern.substr(0, pattern.find(';'));
    const size_t dot = pattern.find('.');
    return dot == std::string::npos ? "" : pattern.substr(dot);
}

void TKorvelForm::SaveDocumentFile(const std::string& path, int type) {
    // A long save shows its progress as a long load does; the gauge follows the bytes written.
    ShowProgress(kProgressWriting);
    TOnExit hide{[this] { HideProgress(); }};
    ProcessPaintMessages();
    const TSelection selection = SelectionMode ? TSelection::Ticked : TSelection::Document;
    const bool xml = LowerCased(ExtractFileExt(path)) == ".xml";
    // A description is always written as an XML parameter file: legacy XML reads back only as a
    // parameter set.
    if (xml && (type == kParameterXmlFilterIndex || DocumentMode == TDocumentMode::Description)) {
        MemoryStream stream;
        SaveDocumentStream(stream, selection);
        TlvBuffer run{stream.Memory(), stream.Size(), 0};
        uint8_t resolverCode = 0;
        std::unique_ptr<ITagResolver> resolver(
            DocumentMode == TDocumentMode::Description
                ? NewTliResolver()
                : NewTlvResolver(DescriptionPath, &resolverCode));
        std::vector<XmlMessage> messages;
        uint8_t code;
        {
            ScopedXmlMessageSink sink([&messages](const XmlMessage& m) { messages.push_back(m); });
            code = SaveTlvAsXml(&run, resolver.get(), path);
        }
        if (code != kXmlOk) {
            int error = 0;
            for (const XmlMessage& message : messages) {
                error = message.systemError != 0 ? message.systemError : error;
            }
            throw EPlainException("Ошибка записи xml файла '" + path + "'" +
                                  (error != 0 ? ": " + SystemErrorText(error) : ""));
        }
    } else if (xml) {
        const TLegacyXmlOptions options{.groups = DocumentMode == TDocumentMode::Parameters,
                                        .disabled = TDisabledNodes::Omitted};
        SaveLegacyXmlFile(Description, vstTagTree, options, path, [] {
            // The same question as the other formats ask of an empty document.
            if (UiServices().MessageBox(
                    "Будут сохранены пустые данные.\nПродолжать?", TMessageKind::Warning,
                    kButtonsOkCancel | DefaultButton(kButtonCancel)) != TDialogResult::Ok) {
                Abort();
            }
        });
    } else {
        MemoryStream stream;
        SaveDocumentStream(stream, selection);
        WriteWholeFile(path, stream.Memory(), stream.Size());
    }
    ApplicationTag = 0;
}

void TKorvelForm::FileOpenActionExecute(bool append) {
    if (!append) {
        QuerySaveChanges();
    }
    std::string documentName = odFile.fileName;
    TOnExit restore{[this, &documentName] {
        odFile.fileName = documentName;
        UpdateCaption();
    }};
    odFile.filter = ExpertMode ? kExpertOpenFilter : kOpenFilter;
    if (odFile.filterIndex < 0) {
        odFile.filterIndex = 0;
    }
    if (!UiServices().ExecuteOpenDialog(odFile)) {
        Abort();
    }
    const std::string chosen = odFile.fileName;
    OpenDocumentFile(chosen, append ? TMergeMode::Merge : TMergeMode::Replace);
    if (!append) {
        documentName = chosen;
    }
    if (LastLoad.damaged || LastLoad.itemsLeftOut != 0) {
        // The window names the document it speaks of.
        odFile.fileName = documentName;
        UpdateCaption();
        ReportLoadProblems(chosen, append ? TMergeMode::Merge : TMergeMode::Replace);
        documentName = odFile.fileName;
    }
}

void TKorvelForm::ReportLoadProblems(const std::string& path, TMergeMode merge) {
    if (LastLoad.itemsLeftOut != 0) {
        ShowStatus(LeftOutMessage(path, LastLoad));
    }
    if (LastLoad.damaged) {
        // What was read must not go back over the damaged file, by Save or by Save As.
        if (merge == TMergeMode::Replace) {
            DocumentUntitled = true;
            ForgetFileName();
        }
        UiServices().MessageBox(DamageMessage(path, LastLoad), TMessageKind::Warning, kButtonOk);
    }
}

bool TKorvelForm::FileSaveAsActionExecute() {
    if (DocumentMode == TDocumentMode::Description) {
        sdFile.fileName = odFile.fileName.empty() ? "" : ChangeFileExt(odFile.fileName, ".tli");
        sdFile.filter = kDescriptionSaveFilter;
    } else if (DocumentMode == TDocumentMode::Parameters) {
        sdFile.filter = kParameterSaveFilter;
    } else {
        return false;
    }
    if (sdFile.filterIndex < 0) {
        sdFile.filterIndex = 0;
    }
    IUiServices& ui = UiServices();
    std::string name;
    for (;;) {
        const int filterIndex = sdFile.filterIndex;
        if (!ui.ExecuteSaveDialog(sdFile)) {
            return false;
        }
        name = sdFile.fileName;
        if (sdFile.filterIndex != filterIndex || ExtractFileExt(name).empty()) {
            name = ChangeFileExt(name, GetFilterExtension(&sdFile));
            sdFile.fileName = name;
        }
        if (!FileExists(name)) {
            break;
        }
        // Enter keeps the stored file: No shows the dialog again.
        const TDialogResult answer = ui.MessageBox("Файл '" + name + "' уже существует!\nЗаменить?",
                                                   TMessageKind::Confirmation,
                                                   kButtonsYesNoCancel | DefaultButton(kButtonNo));
        if (answer == TDialogResult::Yes) {
            break;
        }
        if (answer != TDialogResult::No) {
            return false;
        }
    }
    SetCaption(ApplicationTitle + " - [" + name + "]");
    try {
        SaveDocumentFile(name, sdFile.filterIndex);
    } catch (...) {
        // The caption names the document's file again, which the failed save did not change.
        UpdateCaption();
        throw;
    }
    odFile.fileName = name;
    UpdateCaption();
    DocumentModified = false;
    DocumentUntitled = false;
    return true;
}

void TKorvelForm::FileSaveActionExecute() {
    if (!DocumentUntitled && !odFile.fileName.empty()) {
        sdFile.fileName = odFile.fileName;
        SaveDocumentFile(sdFile.fileName, sdFile.filterIndex);
        odFile.fileName = sdFile.fileName;
        UpdateCaption();
        DocumentModified = false;
        DocumentUntitled = false;
        return;
    }
    // The proposed name stays only once Save As has written it: a later Save must not write
    // "newfile.tlv" where the user never chose to.
    const std::string previous = odFile.fileName;
    odFile.fileName = "newfile.tlv";
    bool written = false;
    TOnExit restore{[this, &previous, &written] {
        if (!written) {
            odFile.fileName = previous;
            UpdateCaption();
        }
    }};
    written = FileSaveAsActionExecute();
}
