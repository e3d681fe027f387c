// The serial-number list without its window: the PIN-pad models and territorial banks of
// SETTINGS.INI, the list entries, the lines of Serial.txt and the read from the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/files/mem_ini_file.h"

class TDeviceSession;

struct TPinPadModel {
    std::string name;  // UTF-8
    char letter = 'A';
    bool operator==(const TPinPadModel&) const = default;
};

struct TTerritorialBank {
    int32_t code = 0;
    std::string name;  // UTF-8
    bool operator==(const TTerritorialBank&) const = default;
};

// An entry and the model it was added for (an index into the model list).
struct TSerialEntry {
    std::string entry;
    int model = -1;
};

// Characters of an entry, the model letter first.
constexpr size_t kSerialEntryLength = 12;

// [Models]: Model1, Model2, ... with the letters Char1, Char2, ...; the first missing or empty
// name ends the list. A letter is the first character of its value; an empty value, or one
// that does not start with a printable ASCII character, gives "A" for model 1, "B" for model 2
// and so on.
std::vector<TPinPadModel> ReadPinPadModels(const TMemIniFile& settings);
// [Terbanks]: each line "code = name" in file order; the code is the key without its leading
// non-digit characters. Lines whose code is empty, not a decimal number or above the 32-bit
// range, or whose name is empty, are skipped.
std::vector<TTerritorialBank> ReadTerritorialBanks(const TMemIniFile& settings);

// The model letter and eleven characters: the last eleven of the text's 0-9 and A-Z (letters
// taken in upper case, as the serial-number field shows them), right-aligned behind "0"s.
std::string BuildSerialEntry(char letter, std::string_view text);
// True when the text holds nothing but spaces.
bool IsBlankText(std::string_view text);
// The branch number of the four-digit field: its digits as a decimal number, blanks left out;
// 0 when it holds none.
int ParseBranchNumber(std::string_view text);
// One line of Serial.txt with its CR LF.
std::string FormatSerialLine(std::string_view entry, std::string_view model, int32_t bank,
                             int branch);
// The lines of every entry in list order: in code page 1251 when SETTINGS.INI was read in it,
// else in UTF-8 (also for a UTF-16 SETTINGS.INI: Serial.txt is a file of 8-bit lines).
std::string SerialFileText(const std::vector<TSerialEntry>& entries,
                           const std::vector<TPinPadModel>& models, int32_t bank, int branch,
                           TMemIniFile::TEncoding encoding);

// The index of the first model with this letter, -1 when none has it.
int FindModelByLetter(const std::vector<TPinPadModel>& models, char letter);
// A device's twelve serial-number bytes as the text of the serial-number field: up to the first
// zero byte, each byte that is not printable ASCII shown as "?", so the user sees that it needs
// correcting.
std::string SerialFieldText(const char* serial, size_t count = kSerialEntryLength);

// Reads the serial number through the session: from a terminal in binary mode or, when that
// presence check fails, from a PIN pad in ASCII mode. Throws EAppException "Пин-пад не отвечает!"
// or "В пин-паде устаревшая версия ПО!" with the device error code. The twelve characters as the
// device gave them.
std::string ReadDeviceSerialNumber(TDeviceSession& session);
