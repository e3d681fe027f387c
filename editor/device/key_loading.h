// The key dialog's device work without a window: checking a KLK's PIN pad by its serial number,
// giving a PIN pad without one the proposed number, loading the key, and reading the serial
// number for the dialog's field. Each runs through a device session the caller holds (wait
// cursor, no message pump); the session closes the link however it ends.
#pragma once

#include <cstdint>
#include <string>

#include "editor/device/key_material.h"

class TDeviceSession;
class TMemIniFile;

inline constexpr char kKeyNoDevice[] = "Пин-пад не подключен!";
inline constexpr char kKeyBadSerialInput[] = "Укажите правильный серийный номер пин-пада";
inline constexpr char kKeyBadVersion[] = "Укажите версию ключа!";
inline constexpr char kKeyLoaded[] = "Ключ загружен";
inline constexpr char kSerialNoAnswer[] = "Пин-пад не отвечает!";
inline constexpr char kSerialOutdated[] = "В пин-паде устаревшая версия ПО!";
inline constexpr char kSerialCheckStatus[] = "Проверка серийного номера. Подождите...";

struct TKeyLoadRequest {
    int keyType = 2;                 // 0 PIN, 1 MAC, 2 KLK
    const TKeyBytes* key = nullptr;  // 8 or 16 bytes; not needed to check only
    uint8_t version = 0;
    std::string keptSerial;  // KLK: the characters kept from the typed serial number
    // The slot-9 key file, read only when a PIN pad in ASCII mode needs the value.
    std::string slot9KeyPath;
};

enum class TKeyLoadResult {
    Loaded,    // the key is in the device
    Checked,   // check only: the device's serial number fits the typed one
    Declined,  // the user declined giving the PIN pad the proposed serial number
};

// Binary mode first, ASCII mode when the presence check fails; for a KLK the serial number
// check (and, in full mode, the proposal); then the key, unless checkOnly. Device failures raise
// EAppException with the device error code, a different serial number and a slot-9 key that a
// PIN pad needs but the file does not give raise the plain exception; nothing has been written
// to the device then.
TKeyLoadResult LoadKeyThroughSession(TDeviceSession& session, const TKeyLoadRequest& request,
                                     bool checkOnly);

// Binary mode only. Raises EAppException (kSerialNoAnswer) when no terminal answers; false (with
// the device's code left in the protocol object) when its serial number cannot be read.
bool ReadDeviceSerial(TDeviceSession& session, std::string& serial);

// The slot-9 key file the settings name, beside the settings file (settingsPath) when the name
// is relative.
std::string Slot9KeyPathOf(const TMemIniFile& settings, const std::string& settingsPath);
