#include "core/metadata/episode_parse.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace tovrelle {

namespace {

// A compiled pattern, shared read-only by every thread (pcre2_match only reads
// the code; each call gets its own match data).
class Pattern {
public:
    explicit Pattern(std::string_view pattern, uint32_t extra_options = 0) {
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        // MATCH_INVALID_UTF: a name with broken UTF-8 bytes is searched, not rejected.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | extra_options, &error_code,
                              &error_offset, nullptr);
        if (code_ == nullptr) throw std::logic_error("bad built-in pattern");
    }
    ~Pattern() { pcre2_code_free(code_); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    struct Match {
        size_t start = 0;
        size_t end = 0;
        std::vector<std::optional<std::string>> groups;  // index 0: the whole match
    };

    // The leftmost match, if any.
    std::optional<Match> search(std::string_view subject) const {
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), 0, 0, data, nullptr);
        std::optional<Match> result;
        if (rc > 0) {
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            uint32_t capture_count = 0;
            pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &capture_count);
            Match match;
            match.start = ovector[0];
            match.end = ovector[1];
            for (uint32_t i = 0; i <= capture_count; ++i) {
                if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
                    match.groups.emplace_back(std::string(
                        subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
                else
                    match.groups.emplace_back(std::nullopt);
            }
            result = std::move(match);
        }
        pcre2_match_data_free(data);
        return result;
    }

    std::optional<std::string> named_group(const Match& match, const char* name) const {
        const int number = pcre2_substring_number_from_name(code_,
                                                            reinterpret_cast<PCRE2_SPTR>(name));
        if (number < 0 || static_cast<size_t>(number) >= match.groups.size()) return std::nullopt;
        return match.groups[number];
    }

    // Every match replaced by `replacement` (taken literally).
    std::string replace_all(std::string_view subject, std::string_view replacement) const {
        std::string result;
        size_t offset = 0;
        while (offset <= subject.size()) {
            auto match = search(subject.substr(offset));
            if (!match || match->end == match->start) break;
            result.append(subject.substr(offset, match->start));
            result.append(replacement);
            offset += match->end;
        }
        if (offset < subject.size()) result.append(subject.substr(offset));
        return result;
    }

private:
    pcre2_code* code_ = nullptr;
};

// Season in group 1, episode in group 2; tried in this order, first match wins.
const Pattern& episode_pattern(size_t which) {
    static const Pattern patterns[] = {
        Pattern(R"([sS](\d{1,2})[ ._-]*[eE](\d{1,3}))"),
        Pattern(R"([sS]eason[ ._-]*(\d{1,2})[ ._-]*[eE]pisode[ ._-]*(\d{1,3}))"),
        // No digit or x before the season and no digit after the episode, so a
        // resolution such as 1920x1080 is not an episode.
        Pattern(R"((?<![\dxX])(\d{1,2})[xX](\d{1,3})(?!\d))"),
    };
    return patterns[which];
}
constexpr size_t EPISODE_PATTERN_COUNT = 3;

// A track number counts only where it is clearly one: at the start of the
// name or between " - " separators, so a number inside a title is left alone.
const Pattern& track_pattern(size_t which) {
    static const Pattern patterns[] = {
        Pattern(R"(^\s*(?P<disc>\d{1,2})[-.](?P<track>\d{1,2})(?=[\s._\-]|$))"),
        Pattern(R"(\s-\s(?P<track>\d{1,2})\s-\s)"),
        Pattern(R"(^\s*(?P<track>\d{1,2})(?=[\s._\-]|$))"),
    };
    return patterns[which];
}
constexpr size_t TRACK_PATTERN_COUNT = 3;

std::string clean_hint(std::string_view text) {
    static const Pattern dots_and_underscores(R"([._]+)");
    static const Pattern white_space(R"(\s+)", PCRE2_UCP);
    std::string cleaned = white_space.replace_all(dots_and_underscores.replace_all(text, " "), " ");
    const size_t first = cleaned.find_first_not_of(" -");
    if (first == std::string::npos) return {};
    const size_t last = cleaned.find_last_not_of(" -");
    return cleaned.substr(first, last - first + 1);
}

}  // namespace

std::string filename_stem(const std::string& filename) {
    std::string_view name = filename;
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);
    const size_t dot = name.rfind('.');
    // A dot that is only part of the name's leading dots (".hidden") starts no extension.
    if (dot != std::string_view::npos && name.find_first_not_of('.') < dot)
        name = name.substr(0, dot);
    return std::string(name);
}

std::optional<EpisodeMatch> parse_episode_from_filename(const std::string& filename) {
    if (filename.empty()) return std::nullopt;
    const std::string stem = filename_stem(filename);
    for (size_t i = 0; i < EPISODE_PATTERN_COUNT; ++i) {
        auto match = episode_pattern(i).search(stem);
        if (!match) continue;
        EpisodeMatch result;
        result.season = std::stoi(*match->groups[1]);
        result.episode = std::stoi(*match->groups[2]);
        result.show = clean_hint(std::string_view(stem).substr(0, match->start));
        result.episode_title = clean_hint(std::string_view(stem).substr(match->end));
        return result;
    }
    return std::nullopt;
}

std::optional<TrackMatch> parse_track_from_filename(const std::string& filename) {
    if (filename.empty()) return std::nullopt;
    const std::string stem = filename_stem(filename);
    for (size_t i = 0; i < TRACK_PATTERN_COUNT; ++i) {
        const Pattern& pattern = track_pattern(i);
        auto match = pattern.search(stem);
        if (!match) continue;
        TrackMatch result;
        result.track = std::stoi(*pattern.named_group(*match, "track"));
        if (auto disc = pattern.named_group(*match, "disc")) result.disc = std::stoi(*disc);
        return result;
    }
    return std::nullopt;
}

}  // namespace tovrelle
