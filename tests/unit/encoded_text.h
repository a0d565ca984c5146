#pragma once
// Text saved in a legacy code page, as another program would have written it:
// the cue-sheet tests and benchmark make their sheets with it.
#include <stdexcept>
#include <string>

#include "platform/charset.h"

namespace tovrelle::test {

// Bytes of UTF-8 `text` in `charset`; throws when it cannot be encoded.
inline std::string encoded(const std::string& text, const char* charset) {
    const auto bytes = platform::encode_from_utf8(text, charset);
    if (!bytes) throw std::runtime_error(std::string("cannot encode in ") + charset);
    return *bytes;
}

}  // namespace tovrelle::test
