/*
 * Converts by copying bytes between char and char8_t strings, because std::filesystem reads
 * char8_t text as UTF-8 on every platform.
 */
#include "core/base/utf8_path.h"

namespace tovrelle {

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path utf8_to_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace tovrelle
