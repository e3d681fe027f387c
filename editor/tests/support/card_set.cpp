#include "editor/tests/support/card_set.h"

#include "core/tlv_defs.h"

TBytes CardsDescription() {
    return DescriptionFile(
        {Def(0xFF8102, "Карты"), Def(0xFF8110, "Карта"),
         Def(0xDF8111, "Номер", kTypeDword, kFormatNum),
         Def(0xDF8113, "Название", kTypeChar, kFormatAscii)},
        {},
        {{0xFF8102,
          0,
          {{0xFF8110,
            kFlagMultiple,
            {{0xDF8111, kFlagIdentityPart, {}}, {0xDF8113, kFlagCaption, {}}}}}}});
}

TBytes Cards(uint32_t count) {
    TBytes set;
    for (uint32_t i = 1; i <= count; ++i) {
        const TBytes card =
            Tlv(0xFF8110, Cat({Tlv(0xDF8111, U32(i)), Tlv(0xDF8113, Oem("Карта"))}));
        set.insert(set.end(), card.begin(), card.end());
    }
    return set;
}
