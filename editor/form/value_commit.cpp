#include "editor/form/value_commit.h"

#include <vector>

#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"

void CheckUnique(const TKorvelForm& form, const TValueRecord* item) {
    TTreeNode* node = item ? item->owner : nullptr;
    TTreeNode* element = node ? node->Parent() : nullptr;
    TTreeNode* group = element ? element->Parent() : nullptr;
    if (!group) {
        return;
    }
    for (size_t i = 0; i < group->ChildCount(); ++i) {
        TTreeNode* sibling = group->Child(i);
        if (sibling != element && !sibling->Disabled() && form.SameIdentity(element, sibling)) {
            throw EPlainException(
                "Элемент с таким значением уже существует.\rУкажите другое значение.");
        }
    }
}

void StoreUniqueValue(const TKorvelForm& form, TValueRules& rules, TValuePage page,
                      const TPageInput& input) {
    TValueRecord* item = rules.Item;
    if (!item) {
        return;
    }
    TValueBytes kept = item->bytes;
    try {
        rules.StoreValue(page, input);
        CheckUnique(form, item);
    } catch (...) {
        item->bytes = std::move(kept);
        throw;
    }
}
