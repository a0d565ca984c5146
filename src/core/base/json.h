#pragma once
// One JSON type for the whole engine: member order is kept, because the
// configuration file and several exchange files are written in a fixed order.
#include <string>

#include <nlohmann/json.hpp>

namespace tovrelle {
using Json = nlohmann::ordered_json;

// Deeper nesting than any file of ours has: beyond it a document is unusable
// (copying or comparing a value recurses once per level and would overflow
// the stack).
inline constexpr int MAX_JSON_DEPTH = 256;

// Every JSON text the program reads goes through here. Gives a discarded
// value (is_discarded()) for text that is not JSON or that nests arrays and
// objects deeper than MAX_JSON_DEPTH; never throws for bad input.
Json parse_json_text(const std::string& text);
}
