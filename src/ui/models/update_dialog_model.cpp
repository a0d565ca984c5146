/*
 * Turns update data into what the user is shown: release notes stripped of Markdown, download
 * progress in words, and the reaction to a finished check or download. Notes are split into lines,
 * each line goes through the marker and pattern replacements, and the results are joined again.
 * The other functions map their arguments straight to a value, so they can be called in any order;
 * only the compiled patterns outlive a call.
 */
#include "ui/models/update_dialog_model.h"

#include <algorithm>
#include <vector>

#include "core/base/i18n.h"
#include "core/base/regex.h"
#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

// Every match of `pattern` replaced by its groups joined as `render` says.
template <typename Render>
std::string replace_matches(const std::string& line, const Regex& pattern, Render render) {
    std::string result;
    size_t from = 0;
    while (auto match = pattern.search(line, from)) {
        result.append(line, from, match->start - from);
        result += render(*match);
        from = match->end;
        // An empty match would be found again at the same place forever, so one character is
        // copied through and the search resumes after it.
        if (match->end == match->start) {
            if (from >= line.size()) break;
            result += line[from++];
        }
    }
    if (from < line.size()) result.append(line, from, std::string::npos);
    return result;
}

// A group that is out of range or took no part in the match gives an empty string.
std::string group(const Regex::Match& match, size_t index) {
    return index < match.groups.size() && match.groups[index] ? *match.groups[index] : std::string();
}

std::string plain_line(const std::string& line) {
    static const Regex bold(R"(\*\*(.+?)\*\*)");
    static const Regex code(R"(`(.+?)`)");
    static const Regex link(R"(\[(.+?)\]\((.+?)\))");
    const std::string_view trimmed = trim_blanks_view(line);
    std::string text;
    // Only one leading marker is removed, and the line's indentation goes with it; a line without
    // a marker keeps its indentation. "### x" matches neither heading test and stays as written.
    if (trimmed.starts_with("## "))
        text = std::string(trimmed.substr(3));
    else if (trimmed.starts_with("# "))
        text = std::string(trimmed.substr(2));
    else if (trimmed.starts_with("- ") || trimmed.starts_with("* "))
        text = "\u2022 " + std::string(trimmed.substr(2));
    else
        text = line;
    // Each pass works on the last one's result: "[**x**](u)" becomes "[x](u)", then "x (u)".
    text = replace_matches(text, bold, [](const Regex::Match& m) { return group(m, 1); });
    text = replace_matches(text, code, [](const Regex::Match& m) { return group(m, 1); });
    return replace_matches(text, link,
                           [](const Regex::Match& m) { return group(m, 1) + " (" + group(m, 2) + ")"; });
}

}  // namespace

std::string release_notes_plain_text(const std::string& notes) {
    const std::string text = without_carriage_returns(notes);
    std::string result;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Past the first line start is at least 1, even when that line is empty, so blank lines
        // between paragraphs survive.
        if (start > 0) result += '\n';
        result += plain_line(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return trim_blanks(result);
}

std::optional<int> download_percent(std::uint64_t downloaded, std::uint64_t total) {
    if (total == 0) return std::nullopt;
    // Capping keeps the result within 100 when more arrives than announced: 150 of 100 gives 100,
    // while 1999 of 2000 gives 99.
    const std::uint64_t capped = std::min(downloaded, total);
    return static_cast<int>(capped * 100 / total);
}

std::string download_status_text(std::uint64_t downloaded, std::uint64_t total) {
    const auto percent = download_percent(downloaded, total);
    if (!percent) return _translate("Downloading update...");
    return _translatef("Downloading update... {percent}%", {{"percent", std::to_string(*percent)}});
}

DownloadFeedback download_failure_feedback(UpdateDownloadError::Kind kind, const std::string& message) {
    using Kind = UpdateDownloadError::Kind;
    // A cancelled download is reported without the error mark. No failure offers installation.
    switch (kind) {
        case Kind::cancelled: return {message, false, DialogFocus::feedback, false};
        case Kind::unverifiable: return {message, true, DialogFocus::release_page, false};
        default: return {message, true, DialogFocus::feedback, false};
    }
}

DownloadFeedback download_success_feedback(bool installs_here) {
    if (installs_here) return {_translate("Update downloaded successfully."), false, DialogFocus::feedback, true};
    return {_translate("This update's installer runs on Windows only. Open the release page to get the update "
                       "for this system."),
            false, DialogFocus::release_page, false};
}

CheckReaction react_to_check_result(const CheckResultFacts& facts) {
    // The order matters: a message counts as failure even if a release is present, and busy holds
    // back only automatic checks, so an interactive one still offers the update.
    if (facts.has_message) return facts.interactive ? CheckReaction::error_box : CheckReaction::log_skipped;
    if (!facts.has_release) return facts.interactive ? CheckReaction::error_box : CheckReaction::nothing;
    if (!facts.newer) return facts.interactive ? CheckReaction::up_to_date_box : CheckReaction::log_no_newer;
    if (!facts.interactive && facts.busy) return CheckReaction::log_busy;
    return CheckReaction::offer_update;
}

}  // namespace tovrelle
