#include "editor/form/action_rules.h"

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"

const std::array<TActionInfo, kActionCount> kActions = {{
    {TActionId::FileOpen, "FileOpenAction", "MainActions", "Открыть", "Открыть файл параметров",
     "F3", "", true},
    {TActionId::FileAppend, "FileAppendAction", "MainActions", "Добавить", "Добавить файл",
     "Alt+F3", "", true},
    {TActionId::FileSave, "FileSaveAction", "MainActions", "Сохранить", "Сохранить изменения", "F2",
     "", true},
    {TActionId::FileSaveAs, "FileSaveAsAction", "MainActions", "Сохранить как", "Сохранить как...",
     "Shift+F2", "", true},
    {TActionId::FileLoad, "FileLoadAction", "MainActions", "Загрузить в терминал",
     "Загрузить параметры в терминал", "F6", "", true},
    {TActionId::FilterLoad, "FilterLoadAction", "ModeActions", "Выделение",
     "Режим выделения параметров", "Alt+B", "Alt+В", true},
    {TActionId::KeyEnter, "KeyEnterAction", "MainActions", "Ввести ключи", "Ввести ключи", "F7", "",
     true},
    {TActionId::FileNew, "FileNewAction", "MainActions", "Создать",
     "Создать новый набор параметров", "Shift+F3", "", true},
    {TActionId::ItemDelete, "ItemDeleteAction", "EditActions", "Удалить", "Удалить текущий элемент",
     "Del", "", true},
    {TActionId::ItemNew, "ItemNewAction", "EditActions", "Добавить",
     "Добавить новый элемент одного уровня с текущим", "Ins", "", true},
    {TActionId::ItemNewChild, "ItemNewChildAction", "EditActions", "Добавить вложенный",
     "Добавить новый элемент, подчиненный текущему", "Shift+Ins", "", true},
    {TActionId::ItemEdit, "ItemEditAction", "EditActions", "Изменить", "Изменить текущий элемент",
     "F4", "", true},
    {TActionId::ItemLoad, "ItemLoadAction", "MainActions", "Загрузить элемент",
     "Загрузить текущий элемент", "Shift+F6", "", true},
    {TActionId::Exit, "ExitAction", "MainActions", "Выход", "Выход из программы", "", "", false},
    {TActionId::SerNum, "SerNumAction", "MainActions", "Сбор серийных номеров", "", "Shift+F7", "",
     true},
    {TActionId::LoadFromTerm, "LoadFromTermAction", "MainActions", "Считать из терминала",
     "Считать параметры из терминала", "Ctrl+F6", "", true},
    {TActionId::ViewLog, "ViewLogAction", "MainActions", "Лог терминала", "Просмотр лога терминала",
     "F8", "", true},
    {TActionId::ClipCopy, "ClipCopyAction", "EditActions", "Копировать", "Скопировать", "Ctrl+C",
     "", true},
    {TActionId::ClipPaste, "ClipPasteAction", "EditActions", "Вставить", "Вставить", "Ctrl+V", "",
     true},
    {TActionId::ShowTags, "ShowTagsAction", "ModeActions", "Тэги", "Показывать тэги элементов",
     "Alt+T", "Alt+Т", false},
}};

const TActionInfo& ActionInfo(TActionId id) {
    return kActions[static_cast<size_t>(id)];
}

namespace {

constexpr uint16_t kUndeletableFlags =
    kFlagIdentity | kFlagCaption | kFlagRequired | kFlagIdentityPart;

// The description's own containers FF8001 to FF8004.
bool IsDescriptionContainer(uint32_t tag) {
    return tag >= kTagDescriptionRoot && tag <= kTagDataStructure;
}

}  // namespace

TActionStates ComputeActionStates(const TActionSnapshot& s) {
    TActionStates out;
    auto set = [&out](TActionId id, bool on) { out.enabled[static_cast<size_t>(id)] = on; };
    // Exit and the tag display have no update rule: they stay available while busy.
    set(TActionId::Exit, true);
    set(TActionId::ShowTags, true);
    if (s.busy) {
        return out;
    }
    const bool parameters = s.documentMode == TDocumentMode::Parameters;
    const bool description = s.documentMode == TDocumentMode::Description;
    set(TActionId::FileOpen, true);
    set(TActionId::LoadFromTerm, true);
    set(TActionId::KeyEnter, true);
    set(TActionId::SerNum, true);
    set(TActionId::FileAppend, parameters && s.hasData);
    set(TActionId::FileSave, s.hasData && (parameters || s.expertMode));
    set(TActionId::FileSaveAs, s.hasData && (parameters || s.expertMode));
    set(TActionId::FileNew, parameters);
    set(TActionId::FileLoad, s.hasData);
    set(TActionId::FilterLoad, s.hasData && parameters);
    set(TActionId::ViewLog, s.resource);
    const bool modeFormat = (parameters && s.tlvFormat) || (description && s.tliFormat);
    set(TActionId::ClipCopy,
        s.hasData && modeFormat && (s.selectionMode || (s.focused && s.focusedIsTop)));
    set(TActionId::ClipPaste, (parameters && s.tlvFormat && s.tlvOnClipboard) ||
                                  (description && s.tliFormat && s.tliOnClipboard));

    if (!s.dataPageActive || !(parameters || s.expertMode)) {
        return out;
    }
    const bool record = s.focused && s.focusedHasRecord;
    const bool disableEdit = record && (s.flags & kFlagDisableEdit) != 0;
    const bool lockedByFlag = disableEdit && !s.expertMode;
    set(TActionId::ItemDelete, record && !lockedByFlag && (s.flags & kUndeletableFlags) == 0 &&
                                   !s.focusedDisabled && !IsDescriptionContainer(s.tag));
    const bool edit = record && !s.focusedDisabled && !TlvIsConstructed(s.tag);
    set(TActionId::ItemEdit, edit);
    if (edit) {
        out.editCaption = disableEdit ? "Просмотр" : "Изменить";
        out.editHint =
            disableEdit ? "Просмотр значения текущего элемента" : "Изменить текущий элемент";
    }
    if (parameters) {
        set(TActionId::ItemNew, true);
    } else if (description) {
        set(TActionId::ItemNew, record && s.parentHasRecord &&
                                    (s.parentFlags & kFlagDisableEdit) == 0 &&
                                    !IsDescriptionContainer(s.tag));
    }
    set(TActionId::ItemNewChild, record && !lockedByFlag && !s.focusedDisabled &&
                                     TlvIsConstructed(s.tag) && s.tag != kTagDescriptionRoot);
    set(TActionId::ItemLoad, parameters && s.focused && !s.focusedDisabled && s.focusedIsTop);
    return out;
}
