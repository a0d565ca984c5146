/*
 * Builds MediaMetadata from a path alone: the constructor keeps the full path and derives the file
 * name from it, without opening the file. The report reader and both prober methods go through
 * that constructor, and the track lookups answer with nothing.
 */
#include "core/probe.h"

#include <filesystem>

namespace tovrelle {

// The file name is taken from full_path because path has already been moved from; full_path must
// therefore be declared before filename in the class.
MediaMetadata::MediaMetadata(std::string path)
    : full_path(std::move(path)),
      filename(std::filesystem::path(full_path).filename().string()) {}

bool MediaTrack::is_default() const { return false; }
bool MediaTrack::is_forced() const { return false; }
bool MediaTrack::is_hidden_from_ui() const { return false; }
std::string MediaTrack::get_summary() const { return {}; }

std::optional<MediaTrack> MediaMetadata::get_audio_track_by_index(int) const { return std::nullopt; }
std::optional<MediaTrack> MediaMetadata::get_default_audio_track() const { return std::nullopt; }
std::string MediaMetadata::get_summary() const { return {}; }

MediaMetadata read_probe_report(const std::string& file_path, const std::string&) {
    return MediaMetadata(file_path);
}

std::vector<std::string> build_probe_arguments(const std::string& file_path) {
    return {file_path};
}

FileProber::FileProber(std::chrono::milliseconds timeout) : timeout_(timeout) {}

MediaMetadata FileProber::analyze(const std::string& file_path) const {
    return MediaMetadata(file_path);
}

MediaMetadata FileProber::_analyze_cue(const std::string& cue_path) const {
    return MediaMetadata(cue_path);
}

}  // namespace tovrelle
