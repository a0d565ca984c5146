#pragma once
// JSON texts written the way Python writes them, for files other programs
// and earlier versions write and compare byte for byte.
#include <string>

#include "core/base/json.h"

namespace tovrelle {

// The text Python's json.dumps(value, indent=indent, ensure_ascii=False)
// gives, which the exchange files follow to the byte: nlohmann's dump agrees
// except for floats (Python writes 1e15 as "1000000000000000.0" and always
// picks the correctly rounded last digit) and NaN/infinity ("NaN", "Infinity").
// Broken UTF-8 in a text is written as U+FFFD instead of failing.
std::string dump_json_text(const Json& value, int indent);
// The same on one line, as json.dumps(value, ensure_ascii=False) without an
// indent writes it: ", " between elements and ": " after each key.
inline std::string dump_json_line(const Json& value) { return dump_json_text(value, -1); }
}  // namespace tovrelle
