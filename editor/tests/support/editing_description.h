// A description and a parameter set for the editing commands' tests: elements with every access
// flag the commands look at.
#pragma once

#include "editor/tests/support/model_fixture.h"

// group FF8101 "Терминал": DF8101 name, DF8102 timeout (WARNING EDIT), DF8103 serial (DISABLE
//   EDIT), DF8104 port (REQUIRED), DF8105 model (DISABLE EDIT, REQUIRED), DF8106 factory
//   (DISABLE EDIT)
// group FF8102 "Карты": FF8110 card (MULTIPLE) { DF8111 number, DF8112 kind (IDENTITY_PART,
//   REQUIRED), DF8113 title (CAPTION), DF8114 limit }, FF8120 key (MULTIPLE) { DF8121 index
//   (IDENTITY, REQUIRED), DF8122 value }, FF8130 setting { DF8131 mode }
TBytes EditingDescription();
// A key item (FF8120) with its index and value.
TBytes Key(uint8_t index, const TBytes& value);
// The card item: number 1, kind 2, title "Visa", limit 12.50.
TBytes Card();
// Name "Касса", timeout 30, serial 5; the card; keys 1 (A1B2) and 2 (C3D4).
TBytes EditingParameters();
