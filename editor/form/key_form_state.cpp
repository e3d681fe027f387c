#include "editor/form/key_form_state.h"

#include "editor/device/key_entry.h"
#include "terminal/key_block.h"

int TKeyFormState::ComponentLength() const {
    return KeyHexLength(lengthChoice_);
}

bool TKeyFormState::LengthChoiceEnabled() const {
    return keyType_ == kKeyTypePin || keyType_ == kKeyTypeMac;
}

bool TKeyFormState::SerialRowShown() const {
    return keyType_ == kKeyTypeKlk;
}

bool TKeyFormState::LoadEnabled() const {
    for (const TKeyComponentState& component : components_) {
        if (component.length != static_cast<size_t>(ComponentLength())) {
            return false;
        }
    }
    return true;
}

TKeyFormStep TKeyFormState::Show() {
    TKeyFormStep step = Reset(true);
    step.versionEmptied = true;
    return step;
}

TKeyFormStep TKeyFormState::Reset(bool klk) {
    if (klk) {
        return SelectKeyType(kKeyTypeKlk);
    }
    EmptyComponents();
    return {.keyStarted = true};
}

TKeyFormStep TKeyFormState::SelectKeyType(int type) {
    keyType_ = type;
    if (type == kKeyTypeKlk) {
        lengthChoice_ = 1;
    }
    return Reset(false);
}

TKeyFormStep TKeyFormState::SelectLength(int choice) {
    lengthChoice_ = choice;
    return Reset(false);
}

bool TKeyFormState::ChecksSerialFirst(int index, size_t length) const {
    if (length != 1) {
        return false;
    }
    for (int i = 0; i < kKeyComponentCount; ++i) {
        if (i != index && Component(i).length != 0) {
            return false;
        }
    }
    return true;
}

TKeyFormStep TKeyFormState::EditComponent(int index, const std::string& text) {
    TKeyComponentState& component = components_[static_cast<size_t>(index)];
    if (text.empty()) {
        component.masked = false;
    }
    const size_t bad = FirstNonHexCharacter(text);
    if (bad != std::string::npos) {
        component.length = bad;
        return {.componentCut = true};
    }
    component.length = text.size();
    if (text.empty()) {
        component.checkValue.clear();
    } else if (text.size() == static_cast<size_t>(ComponentLength())) {
        component.checkValue = ComponentCheckValue(text);
    }
    return {};
}

void TKeyFormState::LeaveComponent(int index) {
    TKeyComponentState& component = components_[static_cast<size_t>(index)];
    if (component.length != 0) {
        component.masked = true;
    }
}

void TKeyFormState::EmptyComponent(int index) {
    components_[static_cast<size_t>(index)] = {};
}

void TKeyFormState::EmptyComponents() {
    for (int i = 0; i < kKeyComponentCount; ++i) {
        EmptyComponent(i);
    }
}
