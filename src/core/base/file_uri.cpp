/*
 * Builds percent-encoded "file:" URIs from absolute paths and recognises web addresses by their
 * prefix.
 */
#include "core/base/file_uri.h"

#include <fmt/format.h>

namespace tovrelle {
namespace {

bool is_uri_safe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
}

}  // namespace

std::string file_uri_from_path(const std::filesystem::path& absolute_path) {
    const std::u8string generic = absolute_path.generic_u8string();
    std::string uri = "file://";
    // Windows paths start with a drive letter; the URI path still needs its slash.
    if (generic.empty() || generic.front() != u8'/') uri += '/';
    // Encoding goes byte by byte over UTF-8, so "é" becomes "%C3%A9".
    for (const char8_t byte : generic) {
        const auto c = static_cast<unsigned char>(byte);
        if (is_uri_safe(c))
            uri += static_cast<char>(c);
        else
            uri += fmt::format("%{:02X}", c);
    }
    return uri;
}

bool is_web_address(const std::string& address) {
    return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace tovrelle
