#include "core/tag_resolver.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/regular_file.h"
#include "core/tag_visitor.h"
#include "core/tlv_defs.h"
#include "core/xml_param_file.h"

namespace {

constexpr uint8_t kFileUnreadable = 6;
// Description files beyond this size draw a warning; they are read all the same.
constexpr uint32_t kLargeDescriptionSize = 0xFFFF;

}  // namespace

// emplace leaves an existing key alone, so a tag added twice keeps its first type for TypeOf,
// while entries_ records both.
void TypedTagList::Add(uint32_t tag, uint8_t type) {
    entries_.push_back(TypedTag{tag, type});
    first_.emplace(tag, type);
}

uint8_t TypedTagList::TypeOf(uint32_t tag) const {
    auto found = first_.find(tag);
    return found == first_.end() ? kXmlUntyped : found->second;
}

TlvResolver::TlvResolver(const std::string& path, uint8_t* code) {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
    uint8_t result = LoadTlvFromXml(path, bytes, &length, nullptr);
    if (result == kXmlFileNotFound) {
        *code = result;
        return;
    }
    if (result != kXmlOk) {
        bytes.reset();
        result = ReadWholeFile(path, bytes, &length);
        if (result != 0) {
            *code = result;
            return;
        }
        if (length > kLargeDescriptionSize) {
            std::fprintf(stderr, "Warning! File %s has too big size %u\n", path.c_str(), length);
        }
    }
    const TlvBuffer run{bytes.get(), length, 0};
    *code = kXmlOk;

    TagVisitiorCollection visitors;
    visitors.Add(std::make_unique<StringTagVisitor>(&typedTags_));
    visitors.Add(std::make_unique<NumberTagVisitor>(&typedTags_));
    visitors.Add(std::make_unique<UnsignedTagVisitor>(&typedTags_));
    visitors.Add(std::make_unique<TagFullVisitor>(&infos_));
    VisitTlvItems(run, visitors);
}

bool TlvResolver::GetName(uint32_t tag, std::string& name) const {
    const FullTagInfo* info = GetInfo(tag);
    if (info == nullptr) {
        return false;
    }
    name = info->name;
    return true;
}

// The pointer refers to an entry inside infos_, so it must not be used after the resolver is
// destroyed.
const FullTagInfo* TlvResolver::GetInfo(uint32_t tag) const {
    auto found = infos_.find(tag);
    return found == infos_.end() ? nullptr : &found->second;
}

std::unique_ptr<ITagResolver> NewTliResolver() {
    try {
        auto resolver = std::make_unique<TliResolver>();
        resolver->AddTypedTag(kTagIdentifier, kXmlHex);
        resolver->AddTypedTag(kTagName, kXmlString);
        resolver->AddTypedTag(kTagDataType, kXmlHex);
        resolver->AddTypedTag(kTagMinLength, kXmlUnsigned);
        resolver->AddTypedTag(kTagVariantText, kXmlString);
        return resolver;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<ITagResolver> NewTlvResolver(const std::string& path, uint8_t* code) {
    uint8_t ignored = 0;
    try {
        return std::make_unique<TlvResolver>(path, code != nullptr ? code : &ignored);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

uint8_t ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>& data, uint32_t* size) {
    uint8_t* bytes = nullptr;
    const uint8_t code = ReadWholeFile(path, &bytes, size);
    data.reset(bytes);
    return code;
}

uint8_t ReadWholeFile(const std::string& path, uint8_t** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    // A description is read as a parameter file is; anything but a regular file of at most that
    // size (a pipe, a device, a directory) is unreadable.
    TRegularFile file(path, kMaxParameterFileBytes);
    if (!file.IsOpen()) {
        std::fprintf(stderr, "Error: unable to open file %s", path.c_str());
        return kFileUnreadable;
    }
    const uint32_t fileSize = static_cast<uint32_t>(file.Size());
    uint8_t* bytes = new (std::nothrow) uint8_t[fileSize + 1];
    if (bytes == nullptr) {
        std::fprintf(stderr, "Error: unable to open file %s", path.c_str());
        return kFileUnreadable;
    }
    size_t count = 0;
    ssize_t n = 0;
    while (count < fileSize && (n = file.Read(bytes + count, fileSize - count)) > 0) {
        count += static_cast<size_t>(n);
    }
    if (count < fileSize) {
        std::fprintf(stderr, "Warning! Reads %zubytes, but file size is %u\n", count, fileSize);
    }
    // Only the bytes read count: a file that shrank leaves no stale memory in the run.
    bytes[count] = 0;
    *data = bytes;
    *size = static_cast<uint32_t>(count);
    return 0;
}
