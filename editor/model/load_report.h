// What loading a stream into the document met: items the description does not know, which the
// loader leaves out, and bytes that do not form items (a damaged file), with the user's texts
// for both.
#pragma once

#include <cstdint>
#include <string>

#include "editor/model/app_exception.h"

struct TLoadReport {
    uint64_t itemsLoaded = 0;      // items that became nodes
    uint64_t itemsLeftOut = 0;     // items left out (the description does not know them)
    uint32_t firstLeftOutTag = 0;  // the first of them
    bool damaged = false;          // some bytes do not form items
    uint64_t damageOffset = 0;     // the first byte that could not be read
    uint64_t unreadBytes = 0;      // bytes of all levels that could not be read
};

// A damaged stream from which not one item could be read.
class ENothingReadable : public EPlainException {
  public:
    ENothingReadable() : EPlainException("Не удалось прочитать ни одного элемента данных") {}
};

// "Файл '…' поврежден: …" with the offset and the bytes that could not be read.
std::string DamageMessage(const std::string& path, const TLoadReport& report);
// How many items of the file were left out, and the first one's tag.
std::string LeftOutMessage(const std::string& path, const TLoadReport& report);
// The refusal of a file from which nothing could be read.
std::string NotParameterFileMessage(const std::string& path);
