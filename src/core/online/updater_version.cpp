// Version text: tags such as "v1.21.0" or "1.20.0-rc2" ordered so that a
// pre-release ranks below its final release.
#include <charconv>
#include <limits>

#include "core/base/text_utils.h"
#include "core/online/updater_release.h"

namespace tovrelle {
namespace {

// Compares plain ASCII ranges, so the result does not depend on the locale and bytes of UTF-8 text
// are never taken for digits.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits read as a number; a value too large for 64 bits keeps the highest
// one rather than wrapping to a small number.
std::uint64_t digits_value(std::string_view digits) {
    std::uint64_t value = 0;
    // from_chars leaves value untouched when the number does not fit, so without the range test
    // below a huge number would read as 0 and sort lowest.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
    return value;
}

// Splits at each change between digits and letters and drops everything else: "rc2", "rc.2" and
// "RC-2" all give "rc" and 2. Since 2 is kept as a number, rc10 sorts after rc2.
std::vector<VersionIdentifier> prerelease_identifiers(std::string_view text) {
    std::vector<VersionIdentifier> identifiers;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        if (is_digit(text[i])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            identifiers.emplace_back(digits_value(text.substr(i, j - i)));
        } else if (is_letter(text[i])) {
            while (j < text.size() && is_letter(text[j])) ++j;
            identifiers.emplace_back(to_lower_ascii(std::string(text.substr(i, j - i))));
        } else {
            // Steps over a separator or other byte without storing it; without this step i would
            // not move and the loop would never end.
            ++j;
        }
        i = j;
    }
    return identifiers;
}

}  // namespace

// Removes a single leading v in either case: "v1.21.0" becomes "1.21.0". A tag of just "v" becomes
// empty, which callers treat as no version.
std::string normalize_version(const std::string& value) {
    std::string text = trim_blanks(value);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.erase(0, 1);
    return text;
}

std::vector<std::uint64_t> parse_version_tuple(const std::string& value) {
    const std::string text = normalize_version(value);
    if (text.empty()) return {};
    std::vector<std::uint64_t> numbers;
    size_t start = 0;
    while (numbers.size() < 3) {
        const size_t dot = text.find('.', start);
        const std::string_view piece =
            std::string_view(text).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        size_t digits = 0;
        while (digits < piece.size() && is_digit(piece[digits])) ++digits;
        // Only the leading digits of a piece count: "5b" reads as 5, and a piece that does not
        // start with a digit as 0.
        numbers.push_back(digits ? digits_value(piece.substr(0, digits)) : 0);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Padding makes "1.21" and "1.21.0" equal; vectors of different length would otherwise rank
    // the shorter one lower.
    numbers.resize(3, 0);
    return numbers;
}

// "1.20.0-rc2" gives the numbers 1, 20, 0, rank 0 and the identifiers "rc" and 2. The members are
// compared in the order they are declared, so rank decides before the identifiers do; an empty
// identifier list would otherwise put the final release below its own pre-releases.
VersionKey parse_version_key(const std::string& value) {
    const std::string text = normalize_version(value);
    const size_t hyphen = text.find('-');
    VersionKey key;
    // Without a hyphen the length is npos, which takes the whole text.
    key.release = parse_version_tuple(text.substr(0, hyphen));
    const std::string prerelease = hyphen == std::string::npos ? std::string() : text.substr(hyphen + 1);
    // A hyphen with nothing after it still counts as a final release.
    key.rank = prerelease.empty() ? 1 : 0;
    if (!prerelease.empty()) key.prerelease = prerelease_identifiers(prerelease);
    return key;
}

// Equal versions are not newer, so "v1.21" is not offered over "1.21.0".
bool is_release_newer(const std::string& remote_version, const std::string& current_version) {
    return parse_version_key(remote_version) > parse_version_key(current_version);
}

}  // namespace tovrelle
