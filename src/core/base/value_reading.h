#pragma once
// The reading rules shared by every normalisation function: how a stored JSON value is read as a flag, as a whole
// number, or turned into text. None of them ever throws.
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"

namespace tovrelle {

// Truthiness: false, null (absent), zero, "", [] and {} are false; anything
// else is true (so the text "false" is true).
bool read_flag(const Json& value);

// A whole number read from a number (a fraction is cut toward zero; true is 1,
// false is 0) or from a text holding a whole number ("+7", "-3", "42") with
// optional blanks around it. Anything else (null, "three", "2.5", lists,
// objects, NaN) is unreadable: nullopt. Values beyond the range of long long
// saturate to its limits, so clamping afterwards still gives the right bound.
std::optional<long long> read_whole_number(const Json& value);
// The same, clamped to the range of int (1e300 reads as INT_MAX, "inf" and
// NaN as unreadable), for the many fields that are plain ints.
std::optional<int> read_whole_int(const Json& value);

// The value as text the way Python's str() writes it: strings as they are,
// integers in decimal, floats in their shortest form ("2.5", "2.0", "1e+16"),
// true/false as "True"/"False", null as "None", lists and objects as Python
// writes a list or a dict ("[1, 'b']", "{'a': None}").
std::string value_to_text(const Json& value);

// ---- members of a JSON object, read by the rules above ----
// A stored null means "not set", like a missing member.

// The member `key`; nullptr when `object` is no object, has no such member
// or holds null there.
const Json* find_member(const Json& object, std::string_view key);
// The member when it is a JSON object; nullptr otherwise.
const Json* find_object_member(const Json& object, std::string_view key);
// The member as a flag (read_flag); `fallback` when it is not set.
bool read_flag_member(const Json& object, std::string_view key, bool fallback = false);
// The member as a whole number (read_whole_number, read_whole_int); nullopt
// when it is not set or unreadable.
std::optional<long long> read_whole_member(const Json& object, std::string_view key);
std::optional<int> read_int_member(const Json& object, std::string_view key);
// The member's text when it is a JSON string; nullopt for any other value.
std::optional<std::string> read_string_member(const Json& object, std::string_view key);

}  // namespace tovrelle
