// The store step of the value editor's OK: the new bytes go into the item only when the element
// that holds the item stays unique among its siblings; every refusal leaves the old bytes.
#pragma once

#include "editor/model/value_rules.h"

class TKorvelForm;

// Refuses (EPlainException) when the element that owns the item would have the identity of a
// sibling that is not disabled. An item at the top level, or without an owner, is never refused.
void CheckUnique(const TKorvelForm& form, const TValueRecord* item);

// Stores the page's value into the rules' item and checks its uniqueness. A refusal of either
// step puts the item's previous bytes back before the exception leaves.
void StoreUniqueValue(const TKorvelForm& form, TValueRules& rules, TValuePage page,
                      const TPageInput& input);
