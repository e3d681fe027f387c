// The texts of a coded error without a window: its text and hint from the error-text resource,
// and what the error display shows for an exception that carries the code.
#pragma once

#include <string>
#include <string_view>

class TLVStream;

// The resource's text of the code (read as at most 511 bytes of code page 866) followed by the
// line "[Код ошибки: N]"; the code line alone when the resource is null or gives no text.
std::string ErrorText(const TLVStream* resource, int code);
// The resource's hint of the code; empty when there is none.
std::string ErrorHint(const TLVStream* resource, int code);

// What the error display shows for a coded exception: its message, a blank line and the error
// text; under them, the hint.
struct TCodedErrorTexts {
    std::string text;
    std::string hint;
};
TCodedErrorTexts CodedErrorTexts(std::string_view message, int code, const TLVStream* resource);
