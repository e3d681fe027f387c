// The key dialog's state rules without a window: the key's type and length and the choices they
// leave open, what each of the three components shows beside its digits (how many, the check
// value, the masking), when "Загрузить" is enabled, and when the components are emptied: on every
// show, on "Новый ключ", on a change of the key's type or length and on closing, never after a
// load, so that the same key can go into the next device. The digits stay in the dialog's fields
// alone: where a step empties or cuts a component, its length here says how many characters the
// field keeps.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "terminal/key_block.h"

inline constexpr int kKeyComponentCount = 3;

// What a component shows beside its digits.
struct TKeyComponentState {
    size_t length = 0;       // characters in the field
    std::string checkValue;  // of the last complete text; empty when there is none
    bool masked = false;     // shown as asterisks
};

// What a step asks of the dialog besides showing the state.
struct TKeyFormStep {
    bool versionEmptied = false;  // the version field is emptied
    // A key starts: the serial-number field is emptied and the focus goes to the version.
    bool keyStarted = false;
    // A component was cut before a wrong character: the error beep, the caret at the cut.
    bool componentCut = false;
};

class TKeyFormState {
  public:
    int KeyType() const { return keyType_; }            // 0 PIN, 1 MAC, 2 KLK
    int LengthChoice() const { return lengthChoice_; }  // 0 single, 1 double length
    // Hexadecimal characters of a complete component: 16 or 32.
    int ComponentLength() const;
    // Only a PIN or MAC key lets the user choose its length.
    bool LengthChoiceEnabled() const;
    // The PIN pad's serial number is asked for a KLK only.
    bool SerialRowShown() const;
    // Every component has its full length.
    bool LoadEnabled() const;
    const TKeyComponentState& Component(int index) const {
        return components_[static_cast<size_t>(index)];
    }

    // Every show: the version emptied and a new key.
    TKeyFormStep Show();
    // A key started again with the type and length chosen, or with klk a double-length KLK
    // ("Новый ключ").
    TKeyFormStep Reset(bool klk);
    // A KLK is always of double length. Either choice starts the key again.
    TKeyFormStep SelectKeyType(int type);
    TKeyFormStep SelectLength(int choice);

    // Whether the PIN pad's serial number is checked before a component's change is taken: when
    // the component now holds exactly one character and the two others are empty.
    bool ChecksSerialFirst(int index, size_t length) const;
    // The component's text changed (upper case, as the field shows it). An empty one loses its
    // masking; the text is cut before its first character that is not 0-9 or A-F, and nothing
    // more changes then; else an empty one has no check value, a complete one gets its own, and
    // a shorter one keeps the one it showed.
    TKeyFormStep EditComponent(int index, const std::string& text);
    // The focus left the component: masked from now on when it holds characters.
    void LeaveComponent(int index);
    // Emptied and unmasked, without a check value: after a failed serial-number check, and for
    // all three when the dialog closes.
    void EmptyComponent(int index);
    void EmptyComponents();

  private:
    int keyType_ = kKeyTypeKlk;
    int lengthChoice_ = 1;
    std::array<TKeyComponentState, kKeyComponentCount> components_{};
};
