// The release lookup: one GET of the project's list of releases, then the
// newest acceptable release with its notes and installer.
#include "core/online/updater_release.h"

#include <algorithm>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"
#include "core/settings/program_settings_store.h"
#include "core/online/http_client.h"
#include "core/online/release_members.h"

namespace tovrelle {
namespace {

// A release list is a few hundred kilobytes; anything far larger is not one.
constexpr size_t MAX_RELEASE_LIST_BYTES = 32u * 1024u * 1024u;

// One error stands for several failures: an answer refused while it was being written, text that
// is not JSON, a payload that is not an array, and a list without an acceptable release.
UpdateCheckError invalid_response() {
    return UpdateCheckError(UpdateCheckError::Kind::invalid_response,
                            _translate("GitHub returned an invalid update response."));
}

UpdateCheckError no_asset() {
    return UpdateCheckError(UpdateCheckError::Kind::no_asset,
                            _translate("No installer asset was found in the GitHub release."));
}

using online::member_text;

}  // namespace

// The configured text is returned as stored; fetch_latest_release trims it before use.
std::string releases_api_address(const SettingsStore& settings) {
    const std::string configured = settings.update_api_url();
    return configured.empty() ? APP_GITHUB_RELEASES_API : configured;
}

ReleaseInfo fetch_latest_release(int timeout_seconds, const std::string& lang, bool include_prereleases,
                                 const std::string& api_url, const std::atomic<bool>* cancel_requested) {
    // The trimmed form is the one checked, requested and named in messages, so the three cannot
    // differ.
    const std::string address = api_url.empty() ? APP_GITHUB_RELEASES_API : trim_blanks(api_url);
    // Checked before the request is built, so a refused address causes no traffic at all.
    if (!is_allowed_update_address(address)) {
        throw UpdateCheckError(
            UpdateCheckError::Kind::refused_address,
            _translatef("The update address {url} was refused: only https addresses, or http addresses on this "
                        "computer, are used.",
                        {{"url", address}}));
    }
    online::HttpRequest request;
    request.url = address;
    request.timeout_seconds = timeout_seconds;
    // Only the pointer is passed on, so the flag must outlive this blocking call.
    request.cancel_requested = cancel_requested;
    // GitHub's API turns away requests that carry no User-Agent.
    request.headers = {"Accept: application/vnd.github+json",
                       std::string("User-Agent: ") + APP_EXE_NAME + "/" + APP_VERSION};
    std::string body;
    try {
        // The size is tested before the append, so body never passes the limit: with 33,554,430
        // bytes held, a chunk of 2 still fits and one of 3 is refused.
        online::http_get(request, [&body](std::string_view chunk, std::uint64_t) {
            if (body.size() + chunk.size() > MAX_RELEASE_LIST_BYTES) return false;
            body.append(chunk);
            return true;
        });
    } catch (const online::HttpFailure& failure) {
        LOG_WARNING("Vérification des mises à jour impossible ({}) : {}", address, failure.what());
        using Kind = online::HttpFailure::Kind;
        // Callers handle UpdateCheckError, so each transport failure is translated into one here.
        // The log line above keeps the technical cause, which the user's message leaves out.
        switch (failure.kind()) {
            case Kind::http_status:
                throw UpdateCheckError(UpdateCheckError::Kind::http_status,
                                       _translatef("GitHub update check failed with HTTP status {code}.",
                                                   {{"code", std::to_string(failure.status())}}));
            case Kind::timed_out:
                throw UpdateCheckError(UpdateCheckError::Kind::timed_out, _translate("The update check timed out."));
            case Kind::write_failed:
                // The only writing is done by the callback above, which refuses a chunk past the
                // limit, so the answer is blamed and not the connection.
                throw invalid_response();
            case Kind::refused_address:
                // A redirect's target is the address refused, not the one asked.
                throw UpdateCheckError(
                    UpdateCheckError::Kind::refused_address,
                    _translatef("The update address {url} was refused: only https addresses, or http addresses on "
                                "this computer, are used.",
                                {{"url", failure.address().empty() ? address : failure.address()}}));
            default:
                // Kinds without a case of their own end here, a cancelled lookup among them.
                throw UpdateCheckError(UpdateCheckError::Kind::no_connection,
                                       _translate("Unable to contact GitHub to check for updates."));
        }
    }
    const Json payload = parse_json_text(body);
    // Unreadable text arrives as a discarded value, not as an exception.
    if (payload.is_discarded()) throw invalid_response();
    return parse_release_info(payload, lang, include_prereleases);
}

ReleaseInfo parse_release_info(const Json& payload, const std::string& lang, bool include_prereleases) {
    // A single object, such as GitHub's own error answer, is refused: only a list can be searched.
    if (!payload.is_array()) throw invalid_response();
    // The entries are copied because the payload is read-only and the sort below has to reorder
    // them.
    std::vector<Json> candidates;
    for (const Json& item : payload) {
        // Drafts are dropped even when pre-releases are wanted.
        if (!item.is_object() || read_flag_member(item, "draft")) continue;
        if (!include_prereleases && read_flag_member(item, "prerelease")) continue;
        candidates.push_back(item);
    }
    if (candidates.empty()) throw invalid_response();
    // Newest means the highest version, whatever the publication date. Keys compare their numbers
    // first, so 1.10.0 precedes 1.9.0, then rank, so 2.0.0 precedes its own pre-releases. A tag
    // without a version has no numbers and sorts last. Equal keys keep the order of the answer.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Json& a, const Json& b) {
        return parse_version_key(member_text(a, "tag_name")) > parse_version_key(member_text(b, "tag_name"));
    });

    // This refers into candidates, which must not be reordered or resized from here on.
    const Json& newest = candidates.front();
    ReleaseInfo info;
    info.tag_name = trim_blanks(member_text(newest, "tag_name"));
    info.version = normalize_version(info.tag_name);
    info.html_url = trim_blanks(member_text(newest, "html_url"));
    if (info.html_url.empty()) info.html_url = APP_GITHUB_RELEASES_PAGE;
    // The notes need the whole list, newest first, so this has to follow the sort.
    info.body = build_combined_release_notes(candidates, APP_VERSION, lang);
    info.published_at = trim_blanks(member_text(newest, "published_at"));
    const auto assets = newest.find("assets");
    // Missing assets become a null value, which find_setup_asset refuses as no_asset. Older
    // releases are not tried when the newest has no installer, and this error comes before the
    // version check below.
    const SetupAsset asset = find_setup_asset(assets == newest.end() ? Json() : *assets);
    info.asset_name = asset.name;
    info.asset_url = asset.url;
    info.asset_digest = asset.digest;
    info.asset_size = asset.size;
    if (info.version.empty()) {
        throw UpdateCheckError(UpdateCheckError::Kind::no_version,
                               _translate("The GitHub release does not define a valid version tag."));
    }
    return info;
}

// The first entry with the installer's name and an address wins. A namesake without an address is
// passed over and the search goes on.
SetupAsset find_setup_asset(const Json& assets) {
    if (!assets.is_array()) throw no_asset();
    const std::string wanted = to_lower_ascii(APP_INSTALLER_FILENAME);
    for (const Json& asset : assets) {
        if (!asset.is_object()) continue;
        const std::string name = trim_blanks(member_text(asset, "name"));
        if (to_lower_ascii(name) != wanted) continue;
        const std::string url = trim_blanks(member_text(asset, "browser_download_url"));
        if (url.empty()) continue;
        // The sign is tested before the cast, because -1 would otherwise turn into
        // 18,446,744,073,709,551,615. A missing, zero or negative size gives 0, meaning none
        // announced.
        const std::optional<long long> size = read_whole_member(asset, "size");
        return {name, url, trim_blanks(member_text(asset, "digest")),
                size && *size > 0 ? static_cast<std::uint64_t>(*size) : 0};
    }
    throw no_asset();
}

// Anything but a complete SHA-256 gives nothing: another algorithm, a missing prefix, a wrong
// length or a character that is not hexadecimal. Lowering the text first lets "SHA256:AB..." pass
// and makes the result directly comparable with a lower-case digest.
std::optional<std::string> parse_expected_sha256(const std::string& digest) {
    const std::string text = trimmed_lower(digest);
    const std::string prefix = "sha256:";
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test.
    if (text.rfind(prefix, 0) != 0) return std::nullopt;
    // Blanks between the prefix and the digits are accepted.
    const std::string hex = trim_blanks(std::string_view(text).substr(prefix.size()));
    // A SHA-256 is 32 bytes, written as two digits each.
    if (hex.size() != 64) return std::nullopt;
    for (const char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return hex;
}

}  // namespace tovrelle
