// Builders of TLV bytes and description files for the editor model's tests, and a fixture that
// holds a main-window model with scripted user-interface services.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/form/korvel_form.h"
#include "editor/tests/support/scripted_ui.h"

using TBytes = std::vector<uint8_t>;

// One item: tag, BER length, value.
TBytes Tlv(uint32_t tag, const TBytes& value);
TBytes Cat(std::initializer_list<TBytes> parts);
TBytes U8(uint8_t value);
TBytes U16(uint16_t value);
TBytes U32(uint32_t value);
// A UTF-8 text in code page 866.
TBytes Oem(const std::string& utf8);
TBytes HexBytes(const std::string& hex);
// A record of the error-text resource: its identifier, a text and a hint (each in code page 866
// when given).
TBytes ResourceRecord(uint32_t id, const std::optional<std::string>& text,
                      const std::optional<std::string>& hint = {});
std::string ToHex(std::span<const uint8_t> bytes);

// A row of a test description: one FF8005 definition.
struct TDefinitionRow {
    uint32_t id = 0;
    std::string name;
    std::optional<uint32_t> type;
    std::optional<uint8_t> format;
    std::optional<uint8_t> editMode;
    std::optional<uint16_t> minLength;
    std::optional<uint16_t> maxLength;
    std::optional<uint32_t> minValue;
    std::optional<uint32_t> maxValue;
    std::vector<std::pair<std::string, std::optional<TBytes>>> cases;
};

// A row of a test description's structure: one FF8007 element with its nested elements.
struct TElementRow {
    uint32_t id = 0;
    std::optional<uint16_t> flags;
    std::vector<TElementRow> children;
};

TDefinitionRow Def(uint32_t id, std::string name, std::optional<uint32_t> type = {},
                    std::optional<uint8_t> format = {}, std::optional<uint16_t> maxLength = {});
TBytes DefinitionItem(const TDefinitionRow& definition);
TBytes ElementItem(const TElementRow& element);
TBytes DescriptionFile(const std::vector<TDefinitionRow>& tags,
                       const std::vector<TDefinitionRow>& types,
                       const std::vector<TElementRow>& structure);

// A description of a small terminal: two groups, simple values, a card with two identity parts
// and a caption, and a key with one identity child.
//   group FF8101 "Терминал": DF8101 name (CHAR ASCII, max 20), DF8102 timeout (WORD NUM),
//                            DF8103 percent (BYTE PERCENT)
//   group FF8102 "Карты":    FF8110 card (MULTIPLE) { DF8111 number IDENTITY_PART, DF8112 kind
//                            IDENTITY_PART, DF8113 title CAPTION, DF8114 limit DWORD AMOUNT },
//                            FF8120 key { DF8121 index IDENTITY, DF8122 value CHAR HEX },
//                            FF8130 setting { DF8131 mode BYTE NUM, DF8132 without a type }
TBytes TerminalDescription();

// A description with a value of each page of the value editor, and records with an identity.
//   DF8150 version (WORD NUM) at the top level
//   group FF8101 "Терминал": DF8101 codes (WORD NUM LIST, at most 4), DF8102 masks (WORD HEX
//     LIST, at most 3), DF8103 options (BYTE BITMASK: bit 0 "Печать", bit 1 without text, bit 7
//     "Звук"), DF8104 mode (BYTE VARIANT: "Ручной" 01, "Авто" 02), DF8105 advert (CHAR ASCII, 2
//     to 200 characters: a memo), DF8106 timeout (WORD NUM, 10 to 300), DF8107 name (CHAR ASCII,
//     at most 20)
//   group FF8102 "Ключи": FF8120 key (MULTIPLE) { DF8121 index IDENTITY (BYTE NUM),
//     DF8122 value (CHAR HEX) }
TBytes ValueEditorDescription();
// Values for it: version 7; codes 10, 20; masks 1234; options bit 0; mode "Авто"; advert of two
// lines (CR LF); timeout 30; name "Касса 1"; keys 1 (A1B2) and 2 (C3D4).
TBytes ValueEditorParameters();

class TModelFixture : public ::testing::Test {
  protected:
    TModelFixture();
    ~TModelFixture() override;

    // Writes the description to a temporary file and loads it in parameter editing.
    void LoadParameterDescription(const TBytes& description);
    void LoadParameters(const TBytes& stream, TMergeMode merge = TMergeMode::Replace);
    TBytes SaveParameters(TSelection type = TSelection::Document);
    // "caption=value" of every node in depth-first order, indented by level; hidden nodes "-".
    std::string Dump(const TNodeTree& tree) const;
    std::string TempPath(const std::string& name) const;
    // The data tree's node with the tag, the instance-th in depth-first order; null when none.
    TTreeNode* FindData(uint32_t tag, int instance = 0) const;

    TScriptedUi ui;
    TScopedUi scopedUi{ui};
    TKorvelForm form;
    std::string tempDir;
};
