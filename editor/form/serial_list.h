// The serial-number dialog's lists without its widgets: the PIN-pad models and territorial banks
// it offers, the entries collected, and its rules for adding, deleting and closing with OK. The
// dialog shows the lists and passes its choices in by row (-1 for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/files/mem_ini_file.h"
#include "editor/device/serial_numbers.h"

// What keeps a step from going on: the dialog points the user to that field.
enum class TSerialMissing : uint8_t { Nothing, Model, SerialNumber, Bank, Branch };

// The message of a missing model or serial number; null for a bank or branch, which gets the
// error beep only.
const char* SerialMissingMessage(TSerialMissing missing);

class TSerialList {
  public:
    // Every show: the models and banks of SETTINGS.INI, no entries.
    void Start(const TMemIniFile& settings);

    const std::vector<TPinPadModel>& Models() const { return models_; }
    const std::vector<TTerritorialBank>& Banks() const { return banks_; }
    // In list order, each with its model's row.
    const std::vector<TSerialEntry>& Entries() const { return entries_; }

    // Appends the entry of the model and the typed serial number; Model (no model chosen) or
    // SerialNumber (nothing but spaces typed) when nothing was added.
    TSerialMissing Add(int model, std::string_view typed);
    // Asks whether the entry in the row goes; true when the answer Yes removed it.
    bool Delete(size_t row);

    // OK closes the dialog only with a bank chosen and a branch number other than 0 in its
    // four-digit field.
    TSerialMissing CloseQuery(int bank, std::string_view branchField) const;
    // Appends the entries' lines to the file with the bank's code (0 for none) and the branch
    // number; false, after an error box, when the file could not take them.
    bool WriteFile(const std::string& path, int bank, std::string_view branchField,
                   TMemIniFile::TEncoding encoding) const;

    // The model a serial number read from the device is of: the first whose letter is its first
    // character; -1 for none.
    int ModelOfSerial(std::string_view serial) const;

  private:
    std::vector<TPinPadModel> models_;
    std::vector<TTerritorialBank> banks_;
    std::vector<TSerialEntry> entries_;
};
