// A description of one repeating record and sets of any number of those records, for tests and
// benchmarks of large sets.
#pragma once

#include <cstdint>

#include "editor/tests/support/model_fixture.h"

// Group FF8102 "Карты" { FF8110 "Карта" (MULTIPLE) { DF8111 "Номер" DWORD NUM IDENTITY_PART,
// DF8113 "Название" CHAR ASCII CAPTION } }.
TBytes CardsDescription();
// Cards numbered 1 to count, 21 bytes each, in the order a saved document has them.
TBytes Cards(uint32_t count);
