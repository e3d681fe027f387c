// A main-window model for the file commands' tests: a description with every data type, format
// and edit mode, a canonical parameter set for it, the main window's part recorded, and files
// in a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "editor/tests/support/model_fixture.h"
#include "editor/tests/support/recording_view.h"

//   group FF8101 "Терминал": DF8101 CHAR ASCII, DF8102 WORD NUM, DF8103 BYTE PERCENT,
//     DF8104 DWORD AMOUNT, DF8105 DWORD IPADDR, DF8106 WORD LIST, DF8107 BYTE BITMASK,
//     DF8108 custom type DFFF01 (BYTE VARIANT), DF8109 CHAR HEX, DF810A CHAR ASCII memo
//   group FF8102 "Карты": FF8110 card (MULTIPLE) { DF8111 number IDENTITY_PART,
//     DF8113 title CAPTION }
//   group DF8129 "Прочее" (a primitive tag): DF8121 DWORD NUM
TBytes FilesDescription();
// Items of every group in the order a saved document has them.
TBytes FilesParameterSet();

// "binary", "xml" (XML parameter file), "legacy" (legacy XML), "none" for a missing file.
std::string SniffFormat(const std::string& path);

class TFileFixture : public TModelFixture {
  protected:
    TFileFixture();

    std::string WriteFile(const std::string& name, const TBytes& bytes);
    TBytes ReadFile(const std::string& path) const;

    // The main window's calls in order: "progress Чтение...", "paint", "hide",
    // "caption <text>".
    TRecordingView view;
    std::vector<std::string>& events = view.calls;
};
