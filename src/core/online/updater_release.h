#pragma once
// Finding the newest release on GitHub: the request, the choice among the
// releases, version ordering, the release notes shown to the user, and the
// installer asset with its published digest.
#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app/app_info.h"
#include "core/base/json.h"
#include "core/online/updater_errors.h"

namespace tovrelle {

class SettingsStore;

inline constexpr int HTTP_TIMEOUT_SECONDS = 10;

struct ReleaseInfo {
    std::string tag_name;      // as published, trimmed
    std::string version;       // the tag normalised, never empty
    std::string published_at;  // ISO 8601 as GitHub gives it, possibly empty
    std::string html_url;      // the release's page, or the project's releases page
    std::string body;          // the combined release notes, ready to show
    std::string asset_name;    // the installer's name as published
    std::string asset_url;     // its download address
    std::string asset_digest;  // as published ("sha256:..."), possibly empty
    // The installer's size in bytes as the release list announces it; 0 when
    // it announces none. The download never takes more than this.
    std::uint64_t asset_size = 0;
};

// The address of the list of releases: the settings' update_api_url when
// set, else the project's own. Not checked here (fetch_latest_release does).
std::string releases_api_address(const SettingsStore& settings);

// True for an https address, or an http one whose host is this computer
// (127.0.0.1, ::1, localhost): the only addresses the updater talks to, so a
// changed setting cannot send a check or a download over plain text to
// another machine.
bool is_allowed_update_address(const std::string& address);

// Asks the list of releases and picks the newest acceptable one. Blocking
// (a worker thread). `api_url` empty means the project's own address.
// Setting `cancel_requested` ends a lookup under way (as no connection).
// Throws UpdateCheckError.
ReleaseInfo fetch_latest_release(int timeout_seconds = HTTP_TIMEOUT_SECONDS, const std::string& lang = "",
                                 bool include_prereleases = false, const std::string& api_url = "",
                                 const std::atomic<bool>* cancel_requested = nullptr);

// The newest acceptable release of a parsed answer. Throws UpdateCheckError.
ReleaseInfo parse_release_info(const Json& payload, const std::string& lang = "",
                               bool include_prereleases = false);

// ---- versions ----
// A pre-release identifier: a number, or a word in lower case; numbers sort
// before words.
using VersionIdentifier = std::variant<std::uint64_t, std::string>;

struct VersionKey {
    std::vector<std::uint64_t> release;         // three numbers, or none for an empty version
    int rank = 1;                               // 1 final release, 0 pre-release
    std::vector<VersionIdentifier> prerelease;  // empty for a final release
    std::strong_ordering operator<=>(const VersionKey&) const = default;
    bool operator==(const VersionKey&) const = default;
};

std::string normalize_version(const std::string& value);
std::vector<std::uint64_t> parse_version_tuple(const std::string& value);
VersionKey parse_version_key(const std::string& value);
// True when `remote_version` orders strictly after `current_version`.
bool is_release_newer(const std::string& remote_version, const std::string& current_version = APP_VERSION);

// ---- release notes ----
// The notes of every candidate (sorted newest first) newer than the running
// version, one section each; the newest candidate's notes when none is newer.
std::string build_combined_release_notes(const std::vector<Json>& releases,
                                         const std::string& current_version = APP_VERSION,
                                         const std::string& lang = "");
// The block of `lang` in a body holding per-language blocks (else English,
// else French, else the whole body).
std::string extract_language_notes(const std::string& body, const std::string& lang);
// One release's notes ready to show ("No release notes provided." when empty).
std::string normalize_release_notes(const std::string& value, const std::string& lang = "");
// "2025-03-14 09:26 UTC"; "Unknown" for empty text; unreadable text unchanged.
std::string format_release_date(const std::string& value);

// ---- installer asset ----
struct SetupAsset {
    std::string name;
    std::string url;
    std::string digest;
    std::uint64_t size = 0;  // "size" when it is a whole number above 0, else 0
};
// The asset named like the installer (letter case ignored) that has an
// address. Throws UpdateCheckError (no_asset).
SetupAsset find_setup_asset(const Json& assets);
// The published SHA-256 as 64 lower-case hexadecimal digits, or nothing.
std::optional<std::string> parse_expected_sha256(const std::string& digest);

}  // namespace tovrelle
