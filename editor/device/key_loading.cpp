#include "editor/device/key_loading.h"

#include <cstdio>

#include "editor/model/app_exception.h"
#include "editor/device/device_attempt.h"
#include "editor/device/device_session.h"
#include "editor/device/key_entry.h"
#include "editor/device/slot9_key_file.h"
#include "editor/model/ui_services.h"
#include "terminal/key_block.h"
#include "terminal/smart_pad.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return end.size() <= text.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The KLK's serial-number step; false when the user declined the proposal.
bool CheckSerialNumber(TDeviceSession& session, const std::string& kept, bool checkOnly) {
    TSmartPad& pad = session.Pad();
    char serial[13];
    if (!pad.ReadSerialNumber(serial)) {
        session.Fail(
            "Невозможно получить серийный номер пин-пада.\nВозможно, в пин-паде устаревшая версия "
            "ПО.");
    }
    const std::string device(serial, 12);
    if (EndsWith(device, kept)) {
        return true;
    }
    if (!SerialNumberIsBlank(device)) {
        throw EPlainException(
            "Пин-пад сообщает другой серийный номер.\nПроверьте, тот ли это пин-пад и тот ли это "
            "ключ.");
    }
    if (checkOnly) {
        return true;  // a PIN pad without a serial number passes the check
    }
    const std::string proposal = SerialProposal(kept);
    const std::string question =
        "Внимание!\nВ пин-паде не был загружен серийный номер.\nЗагрузить номер " + proposal + "?";
    if (UiServices().MessageBox(question, TMessageKind::Warning, kButtonsYesNo) !=
        TDialogResult::Yes) {
        return false;
    }
    if (!pad.WriteSerialNumber(proposal.c_str())) {
        session.Fail("Невозможно загрузить серийный номер в пин-пад");
    }
    return true;
}

}  // namespace

TKeyLoadResult LoadKeyThroughSession(TDeviceSession& session, const TKeyLoadRequest& request,
                                     bool checkOnly) {
    TSmartPad& pad = session.Pad();
    const TFraming mode = ConnectBinaryThenAscii(session, kKeyNoDevice);
    const int keyLength = request.key != nullptr ? static_cast<int>(request.key->Size()) : 0;
    // A PIN pad takes the slot-9 value after a PIN key or a KLK: without it nothing is sent, so
    // the PIN pad keeps its serial number and keys as they were.
    TKeyBytes slot9;
    const bool needsSlot9 = !checkOnly && mode == TFraming::Ascii &&
                            (request.keyType == kKeyTypePin || request.keyType == kKeyTypeKlk);
    if (needsSlot9) {
        const std::string refusal = ReadSlot9KeyFile(request.slot9KeyPath, slot9);
        if (!refusal.empty()) {
            throw EPlainException("Ключ не загружен: пин-паду нужен ключ слота 9.\n" + refusal);
        }
    }
    if (request.keyType == kKeyTypeKlk &&
        !CheckSerialNumber(session, request.keptSerial, checkOnly)) {
        return TKeyLoadResult::Declined;
    }
    if (checkOnly) {
        return TKeyLoadResult::Checked;
    }
    if (request.key == nullptr ||
        !pad.LoadKey(request.key->Data(), keyLength, request.keyType, request.version,
                     needsSlot9 ? slot9.Data() : nullptr)) {
        session.Fail("Невозможно загрузить ключ!");
    }
    return TKeyLoadResult::Loaded;
}

bool ReadDeviceSerial(TDeviceSession& session, std::string& serial) {
    session.Connect(TFraming::Binary);
    TSmartPad& pad = session.Pad();
    if (!pad.GetStatus()) {
        session.Fail(kSerialNoAnswer);
    }
    char text[13];
    if (!pad.ReadSerialNumber(text)) {
        serial.clear();
        return false;
    }
    serial.assign(text, 12);
    return true;
}

std::string Slot9KeyPathOf(const TMemIniFile& settings, const std::string& settingsPath) {
    const size_t slash = settingsPath.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : settingsPath.substr(0, slash);
    return Slot9KeyFilePath(settings, directory);
}
