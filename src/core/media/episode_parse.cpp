#include "core/media/episode_parse.h"

#include <span>
#include <string_view>

#include "core/base/regex.h"

namespace tovrelle {

namespace {

// Season in group 1, episode in group 2; tried in this order, first match wins.
std::span<const Regex> episode_patterns() {
    static const Regex patterns[] = {
        Regex(R"([sS](\d{1,2})[ ._-]*[eE](\d{1,3}))"),
        Regex(R"([sS]eason[ ._-]*(\d{1,2})[ ._-]*[eE]pisode[ ._-]*(\d{1,3}))"),
        // No digit or x before the season and no digit after the episode, so a
        // resolution such as 1920x1080 is not an episode.
        Regex(R"((?<![\dxX])(\d{1,2})[xX](\d{1,3})(?!\d))"),
    };
    return patterns;
}

// A track number counts only where it is clearly one: at the start of the
// name or between " - " separators, so a number inside a title is left alone.
std::span<const Regex> track_patterns() {
    static const Regex patterns[] = {
        Regex(R"(^\s*(?P<disc>\d{1,2})[-.](?P<track>\d{1,2})(?=[\s._\-]|$))"),
        Regex(R"(\s-\s(?P<track>\d{1,2})\s-\s)"),
        Regex(R"(^\s*(?P<track>\d{1,2})(?=[\s._\-]|$))"),
    };
    return patterns;
}

// The first of `patterns` found in `stem`, and the pattern that found it.
struct FirstMatch {
    const Regex& pattern;
    Regex::Match match;
};
std::optional<FirstMatch> first_match(std::span<const Regex> patterns, std::string_view stem) {
    for (const Regex& pattern : patterns) {
        if (auto match = pattern.search(stem)) return FirstMatch{pattern, std::move(*match)};
    }
    return std::nullopt;
}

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
    const auto found = first_match(episode_patterns(), stem);
    if (!found) return std::nullopt;
    const Regex::Match& match = found->match;
    EpisodeMatch result;
    result.season = std::stoi(*match.groups[1]);
    result.episode = std::stoi(*match.groups[2]);
    result.show = clean_hint(std::string_view(stem).substr(0, match.start));
    result.episode_title = clean_hint(std::string_view(stem).substr(match.end));
    return result;
}

std::optional<TrackMatch> parse_track_from_filename(const std::string& filename) {
    if (filename.empty()) return std::nullopt;
    const std::string stem = filename_stem(filename);
    const auto found = first_match(track_patterns(), stem);
    if (!found) return std::nullopt;
    TrackMatch result;
    result.track = std::stoi(*found->pattern.named_group(found->match, "track"));
    if (auto disc = found->pattern.named_group(found->match, "disc")) result.disc = std::stoi(*disc);
    return result;
}

}  // namespace tovrelle
