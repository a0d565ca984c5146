#pragma once
// Small text helpers shared by the engine: ASCII case changes (file
// extensions, codec and setting keys are ASCII) and blank trimming.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelle {

inline std::string to_lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline std::string to_upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Spaces, tabs, line ends, vertical tabs and form feeds (ASCII only: the
// same set in every locale).
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without blanks at either end, as a view into it.
inline std::string_view trim_blanks_view(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Removes blanks at both ends.
inline std::string trim_blanks(std::string_view text) { return std::string(trim_blanks_view(text)); }

// Trimmed and in ASCII lower case: how codes and keys typed by hand compare.
inline std::string trimmed_lower(std::string_view text) { return to_lower_ascii(trim_blanks(text)); }

inline bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace tovrelle
