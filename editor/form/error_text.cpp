#include "editor/form/error_text.h"

#include <cstdint>

#include "core/code_page.h"
#include "core/tlv_stream.h"

namespace {

// The resource read of one text: at most this many bytes, the last one forced to NUL.
constexpr uint32_t kErrorTextBuffer = 512;

std::string ResourceText(const TLVStream* resource, int code, uint32_t tag) {
    char buffer[kErrorTextBuffer] = {};
    uint32_t length = sizeof buffer;
    if (resource == nullptr ||
        resource->FindRecordValue(static_cast<uint32_t>(code), tag, buffer, &length) == 0) {
        return "";
    }
    buffer[sizeof buffer - 1] = '\0';
    return Cp866ToUtf8(buffer);
}

}  // namespace

std::string ErrorText(const TLVStream* resource, int code) {
    const std::string text = ResourceText(resource, code, kTagRecordText);
    const std::string codeLine = "[Код ошибки: " + std::to_string(code) + "]";
    return text.empty() ? codeLine : text + "\n" + codeLine;
}

std::string ErrorHint(const TLVStream* resource, int code) {
    return ResourceText(resource, code, kTagRecordHint);
}

TCodedErrorTexts CodedErrorTexts(std::string_view message, int code, const TLVStream* resource) {
    return {.text = std::string(message) + "\n\n" + ErrorText(resource, code),
            .hint = ErrorHint(resource, code)};
}
