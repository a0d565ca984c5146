#pragma once
// Season/episode and disc/track numbers read from a file name. They read the
// given text only (no file access) and accept a path or a bare name.
#include <optional>
#include <string>

namespace tovrelle {

struct EpisodeMatch {
    int season = 0;
    int episode = 0;
    std::string show;           // text before the token, cleaned: a hint only
    std::string episode_title;  // text after the token, cleaned: a hint only
    bool operator==(const EpisodeMatch&) const = default;
};

struct TrackMatch {
    int track = 0;
    std::optional<int> disc;    // absent when the name gives no disc number
    bool operator==(const TrackMatch&) const = default;
};

// "Show.Name.S01E05.Pilot.mkv", "Season 1 Episode 5", "Show - 2x11 - Title"
std::optional<EpisodeMatch> parse_episode_from_filename(const std::string& filename);
// "01 Intro.flac", "2-07 Song.mp3", "Artist - 07 - Song.mp3"
std::optional<TrackMatch> parse_track_from_filename(const std::string& filename);

// The last path component without its extension (both separators, drive
// prefix dropped; leading dots are not an extension).
std::string filename_stem(const std::string& filename);

}  // namespace tovrelle
