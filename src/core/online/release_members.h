#pragma once
// How the updater reads GitHub's loosely typed release members, by the
// engine's shared reading rules: a missing or null member is empty text,
// anything else its text.
#include <string>

#include "core/base/json.h"
#include "core/base/value_reading.h"

namespace tovrelle::online {

inline std::string member_text(const Json& object, const char* key) {
    const Json* value = find_member(object, key);
    return value ? value_to_text(*value) : std::string();
}

}  // namespace tovrelle::online
