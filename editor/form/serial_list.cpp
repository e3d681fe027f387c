#include "editor/form/serial_list.h"

#include "editor/files/append_file.h"
#include "editor/model/ui_services.h"

namespace {

bool HasRow(int row, size_t count) {
    return row >= 0 && static_cast<size_t>(row) < count;
}

}  // namespace

const char* SerialMissingMessage(TSerialMissing missing) {
    switch (missing) {
        case TSerialMissing::Model:
            return "Не указана модель!";
        case TSerialMissing::SerialNumber:
            return "Не указан серийный номер!";
        default:
            return nullptr;
    }
}

void TSerialList::Start(const TMemIniFile& settings) {
    models_ = ReadPinPadModels(settings);
    banks_ = ReadTerritorialBanks(settings);
    entries_.clear();
}

TSerialMissing TSerialList::Add(int model, std::string_view typed) {
    if (!HasRow(model, models_.size())) {
        return TSerialMissing::Model;
    }
    if (IsBlankText(typed)) {
        return TSerialMissing::SerialNumber;
    }
    entries_.push_back(
        {BuildSerialEntry(models_[static_cast<size_t>(model)].letter, typed), model});
    return TSerialMissing::Nothing;
}

bool TSerialList::Delete(size_t row) {
    if (row >= entries_.size()) {
        return false;
    }
    const std::string question =
        "Вы действительно хотите удалить номер\n\"" + entries_[row].entry + "\"";
    if (UiServices().MessageBox(question, TMessageKind::Confirmation, kButtonsYesNo) !=
        TDialogResult::Yes) {
        return false;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

TSerialMissing TSerialList::CloseQuery(int bank, std::string_view branchField) const {
    if (!HasRow(bank, banks_.size())) {
        return TSerialMissing::Bank;
    }
    if (ParseBranchNumber(branchField) == 0) {
        return TSerialMissing::Branch;
    }
    return TSerialMissing::Nothing;
}

bool TSerialList::WriteFile(const std::string& path, int bank, std::string_view branchField,
                            TMemIniFile::TEncoding encoding) const {
    const int32_t code = HasRow(bank, banks_.size()) ? banks_[static_cast<size_t>(bank)].code : 0;
    const std::string text =
        SerialFileText(entries_, models_, code, ParseBranchNumber(branchField), encoding);
    if (AppendToFile(path, text) != 0) {
        UiServices().MessageBox("Невозможно записать файл" + path, TMessageKind::Error, kButtonOk);
        return false;
    }
    return true;
}

int TSerialList::ModelOfSerial(std::string_view serial) const {
    return FindModelByLetter(models_, serial.empty() ? '\0' : serial[0]);
}
