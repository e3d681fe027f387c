#include "editor/tests/support/editing_description.h"

#include "core/tlv_defs.h"

TBytes EditingDescription() {
    std::vector<TDefinitionRow> tags = {
        Def(0xFF8101, "Терминал"),
        Def(0xFF8102, "Карты"),
        Def(0xDF8101, "Имя", kTypeChar, kFormatAscii, 20),
        Def(0xDF8102, "Таймаут", kTypeWord, kFormatNum),
        Def(0xDF8103, "Серийный номер", kTypeByte, kFormatNum),
        Def(0xDF8104, "Порт", kTypeByte, kFormatNum),
        Def(0xDF8105, "Модель", kTypeByte, kFormatNum),
        Def(0xDF8106, "Завод", kTypeByte, kFormatNum),
        Def(0xFF8110, "Карта"),
        Def(0xDF8111, "Номер", kTypeByte, kFormatNum),
        Def(0xDF8112, "Вид", kTypeByte, kFormatNum),
        Def(0xDF8113, "Название", kTypeChar, kFormatAscii),
        Def(0xDF8114, "Лимит", kTypeDword, kFormatAmount),
        Def(0xFF8120, "Ключ"),
        Def(0xDF8121, "Индекс", kTypeByte, kFormatNum),
        Def(0xDF8122, "Значение", kTypeChar, kFormatHex),
        Def(0xFF8130, "Настройка"),
        Def(0xDF8131, "Режим", kTypeByte, kFormatNum),
    };
    const uint16_t part = kFlagIdentityPart | kFlagRequired;
    std::vector<TElementRow> structure = {
        {.id = 0xFF8101,
         .flags = 0,
         .children = {{0xDF8101, 0, {}},
                      {0xDF8102, kFlagWarningEdit, {}},
                      {0xDF8103, kFlagDisableEdit, {}},
                      {0xDF8104, kFlagRequired, {}},
                      {0xDF8105, kFlagDisableEdit | kFlagRequired, {}},
                      {0xDF8106, kFlagDisableEdit, {}}}},
        {.id = 0xFF8102,
         .flags = 0,
         .children = {{0xFF8110,
                       kFlagMultiple,
                       {{0xDF8111, part, {}},
                        {0xDF8112, part, {}},
                        {0xDF8113, kFlagCaption, {}},
                        {0xDF8114, 0, {}}}},
                      {0xFF8120,
                       kFlagMultiple,
                       {{0xDF8121, kFlagIdentity | kFlagRequired, {}}, {0xDF8122, 0, {}}}},
                      {0xFF8130, 0, {{0xDF8131, 0, {}}}}}},
    };
    return DescriptionFile(tags, {}, structure);
}

TBytes Key(uint8_t index, const TBytes& value) {
    return Tlv(0xFF8120, Cat({Tlv(0xDF8121, U8(index)), Tlv(0xDF8122, value)}));
}

TBytes Card() {
    return Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(1)), Tlv(0xDF8112, U8(2)),
                              Tlv(0xDF8113, Oem("Visa")), Tlv(0xDF8114, U32(1250))}));
}

TBytes EditingParameters() {
    return Cat({Tlv(0xDF8101, Oem("Касса")), Tlv(0xDF8102, U16(30)), Tlv(0xDF8103, U8(5)), Card(),
                Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))});
}
