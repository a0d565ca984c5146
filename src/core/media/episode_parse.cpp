#include "core/media/episode_parse.h"

#include <string_view>

#include "core/base/regex.h"

namespace tovrelle {

namespace {

// Season in group 1, episode in group 2; tried in this order, first match wins.
const Regex& episode_pattern(size_t which) {
    static const Regex patterns[] = {
        Regex(R"([sS](\d{1,2})[ ._-]*[eE](\d{1,3}))"),
        Regex(R"([sS]eason[ ._-]*(\d{1,2})[ ._-]*[eE]pisode[ ._-]*(\d{1,3}))"),
        // No digit or x before the season and no digit after the episode, so a
        // resolution such as 1920x1080 is not an episode.
        Regex(R"((?<![\dxX])(\d{1,2})[xX](\d{1,3})(?!\d))"),
    };
    return patterns[which];
}
constexpr size_t EPISODE_PATTERN_COUNT = 3;

// A track number counts only where it is clearly one: at the start of the
// name or between " - " separators, so a number inside a title is left alone.
const Regex& track_pattern(size_t which) {
    static const Regex patterns[] = {
        Regex(R"(^\s*(?P<disc>\d{1,2})[-.](?P<track>\d{1,2})(?=[\s._\-]|$))"),
        Regex(R"(\s-\s(?P<track>\d{1,2})\s-\s)"),
        Regex(R"(^\s*(?P<track>\d{1,2})(?=[\s._\-]|$))"),
    };
    return patterns[which];
}
constexpr size_t TRACK_PATTERN_COUNT = 3;

std::string clean_hint(std::string_view text) {
    static const Regex dots_and_underscores(R"([._]+)");
    static const Regex white_space(R"(\s+)", Regex::UNICODE_CLASSES);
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
        const Regex& pattern = track_pattern(i);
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
