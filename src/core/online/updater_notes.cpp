// Release notes as the update dialog shows them: one language's block of each
// release, one section per version the user has not installed yet.
#include <map>

#include "core/base/i18n.h"
#include "core/base/regex.h"
#include "core/base/text_utils.h"
#include "core/online/release_members.h"
#include "core/online/updater_release.h"

namespace tovrelle {
namespace {

using online::member_text;

}  // namespace

// The choice goes from the asked language to English, then French, then the whole trimmed body. A
// block that exists but holds only blanks still counts as found and gives empty text, which
// normalize_release_notes replaces with its standard sentence.
std::string extract_language_notes(const std::string& body, const std::string& lang) {
    // The \1 makes an end marker close only a block of its own language, the lazy (.+?) stops at
    // the first such marker, and DOTALL lets a block span several lines.
    static const Regex block(
        R"(<!--\s*TOVRELLE-RELEASE-NOTES:([a-z]{2}):start\s*-->(.+?)<!--\s*TOVRELLE-RELEASE-NOTES:\1:end\s*-->)",
        Regex::DOTALL);
    const std::string text = without_carriage_returns(body);
    std::map<std::string, std::string> blocks;  // the last block of each language wins
    size_t from = 0;
    while (auto match = block.search(text, from)) {
        blocks[*match->groups[1]] = trim_blanks(*match->groups[2]);
        // The search goes on after the whole match. The other branch moves one character forward
        // on an empty match, so the loop cannot stay in place.
        from = match->end > match->start ? match->end : match->start + 1;
    }
    if (blocks.empty()) return trim_blanks(text);
    for (const std::string& code : {lang, std::string("en"), std::string("fr")}) {
        const auto it = blocks.find(code);
        if (it != blocks.end()) return it->second;
    }
    return trim_blanks(text);
}

// With an empty lang the body is kept whole, language blocks and markers included. Emptiness is
// tested before and after the extraction, since a body with text can still yield an empty block.
std::string normalize_release_notes(const std::string& value, const std::string& lang) {
    std::string notes = trim_blanks(without_carriage_returns(value));
    if (!notes.empty() && !lang.empty()) notes = extract_language_notes(notes, lang);
    if (notes.empty()) return _translate("No release notes provided.");
    return notes;
}

// Sections come out in the order of the list, so the caller must pass it sorted newest first;
// parse_release_info does. With 1.20.0 running and 1.22.0, 1.21.0 and 1.20.0 listed, the result
// holds two sections, 1.22.0 first.
std::string build_combined_release_notes(const std::vector<Json>& releases, const std::string& current_version,
                                         const std::string& lang) {
    std::string combined;
    for (const Json& release : releases) {
        const std::string version = normalize_version(member_text(release, "tag_name"));
        // A release without a version cannot be placed against the running one and gets no
        // section.
        if (version.empty() || !is_release_newer(version, current_version)) continue;
        const std::string section = trim_blanks(
            "# " + _translate("Version") + " " + version + "\n" + _translate("Published:") + " " +
            format_release_date(trim_blanks(member_text(release, "published_at"))) + "\n\n" +
            normalize_release_notes(member_text(release, "body"), lang));
        if (!combined.empty()) combined += "\n\n";
        combined += section;
    }
    if (!combined.empty()) return combined;
    // Nothing is newer than the running version, so the first release's notes are shown alone,
    // without the version and date heading.
    if (!releases.empty()) return normalize_release_notes(member_text(releases.front(), "body"), lang);
    return _translate("No release notes provided.");
}

// "2025-03-14T09:26:53Z" becomes "2025-03-14 09:26 UTC", and a date alone gets 00:00 as its time.
// The pattern is anchored at both ends, so extra text around a date leaves the value unchanged.
std::string format_release_date(const std::string& value) {
    if (value.empty()) return _translate("Unknown");
    static const Regex iso(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?(?:Z|z|[+-]\d{2}(?::?\d{2}(?::?\d{2})?)?)?)?$)");
    const auto match = iso.search(value);
    if (!match) return value;
    // Groups of the optional time part can be unset and then count as 0. The pattern allows at
    // most four digits in a group, so stoi cannot overflow.
    auto number = [&](size_t group) { return match->groups[group] ? std::stoi(*match->groups[group]) : 0; };
    const int month = number(2), day = number(3), hour = number(4), minute = number(5), second = number(6);
    static const int days_in_month[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The pattern checks only the shape: "2025-13-01" matches it and is turned back here, before
    // its month could index past the table. Seconds are checked although they are not shown.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month[month - 1] || hour > 23 || minute > 59 ||
        second > 59)
        return value;
    const std::string hours = match->groups[4] ? *match->groups[4] : "00";
    const std::string minutes = match->groups[5] ? *match->groups[5] : "00";
    return *match->groups[1] + "-" + *match->groups[2] + "-" + *match->groups[3] + " " + hours + ":" + minutes +
           " UTC";
}

}  // namespace tovrelle
