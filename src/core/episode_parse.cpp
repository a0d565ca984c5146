/*
 * Answers without looking at the name: both parsers report no match, and the stem is the whole
 * name.
 */
#include "core/episode_parse.h"

namespace tovrelle {

std::optional<EpisodeMatch> parse_episode_from_filename(const std::string&) { return std::nullopt; }
std::optional<TrackMatch> parse_track_from_filename(const std::string&) { return std::nullopt; }
std::string filename_stem(const std::string& filename) { return filename; }

}  // namespace tovrelle
