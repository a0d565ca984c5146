#pragma once
// UTF-8 validity, strict: overlong forms, surrogates and code points above
// U+10FFFF are not UTF-8. The one check behind the process layer's cleaning,
// the cue sheets' charset choice and the files that must be UTF-8 text.
#include <string>
#include <string_view>

namespace tovrelle {

bool is_valid_utf8(std::string_view bytes);
// Drops every byte that is not part of a well-formed UTF-8 sequence.
std::string drop_invalid_utf8(std::string_view bytes);

}  // namespace tovrelle
