#pragma once
// Where the maker's backend service lives and the secret that lets this
// program talk to it. Both are deployment settings: they come from the file
// "backend.json" beside the program, written by whoever packages it, and are
// never compiled in, written to config.json, logged or shown. Without a
// usable file every online feature that needs the backend does nothing.
//
// The file: {"base_url": "https://…", "bearer_secret": "<64 lower-case hex>"}
// The address follows the updater's rule (https, or plain http to this
// computer only).
#include <filesystem>
#include <string>
#include <string_view>

namespace tovrelle {

inline constexpr const char* BACKEND_SETTINGS_FILENAME = "backend.json";
// Sent with every request to the backend.
inline constexpr const char* BACKEND_APP_ID = "tovrelle";

// Holds the bearer secret without any way to print it: formatting or
// streaming it does not compile, so it cannot slip into a log line.
class BearerSecret {
public:
    BearerSecret() = default;
    explicit BearerSecret(std::string value) : value_(std::move(value)) {}
    bool empty() const { return value_.empty(); }
    // Only for the Authorization header.
    std::string authorization_header() const { return "Authorization: Bearer " + value_; }

private:
    std::string value_;
};

struct BackendSettings {
    std::string base_url;  // without a trailing slash
    BearerSecret bearer_secret;
    bool available() const { return !base_url.empty() && !bearer_secret.empty(); }
    // base_url followed by `path` ("/api/feedback/report").
    std::string address(std::string_view path) const;
};

// Reads a deployment file. Absent, unreadable, not JSON, an address that
// breaks the rule or a secret that is not 64 lower-case hexadecimal
// characters: unavailable settings and one log line that names the file and
// the reason, never the file's content.
BackendSettings load_backend_settings(const std::filesystem::path& file);

// The settings of this program: the file beside the executable, read once.
const BackendSettings& backend_settings();

}  // namespace tovrelle
