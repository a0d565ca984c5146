#pragma once
// Reading the process environment.
#include <cstdlib>
#include <string>

namespace tovrelle {

// The variable's value; empty when it is not set.
inline std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace tovrelle
