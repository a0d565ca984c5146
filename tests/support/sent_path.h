#pragma once
// Expected converter arguments: a path a test writes as "/in/..." reaches the
// converter absolute, in the system's own form (on Windows with a drive and
// backslashes); on Linux it stays as written.
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/utf8_path.h"

namespace tovrelle::testing {

inline std::string as_sent(const std::string& part) {
    if (part.empty() || part[0] != '/') return part;
    return path_to_utf8(std::filesystem::absolute(utf8_to_path(part)));
}

// Every argument that is such a path, in the form sent.
inline std::vector<std::string> all_as_sent(std::vector<std::string> parts) {
    for (auto& part : parts) part = as_sent(part);
    return parts;
}

}  // namespace tovrelle::testing
