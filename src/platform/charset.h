#pragma once
// Text in a legacy or UTF-16 encoding, decoded into UTF-8: iconv on Linux,
// the system's code pages on Windows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrelle::platform {

// Decodes the whole of `bytes` from `charset` (an iconv-style name such as
// "WINDOWS-1251", "CP932", "ISO-8859-2", "UTF-16LE") into UTF-8. Strict
// unless `skip_width` is given: then each undecodable unit of that many bytes
// becomes U+FFFD. Empty when the charset is unknown or the bytes do not decode.
std::optional<std::string> decode_to_utf8(std::string_view bytes, const char* charset, std::size_t skip_width = 0);

// The reverse: UTF-8 `text` as bytes in `charset` (same names). Empty when
// the charset is unknown or cannot hold every character of the text.
std::optional<std::string> encode_from_utf8(std::string_view text, const char* charset);

}  // namespace tovrelle::platform
