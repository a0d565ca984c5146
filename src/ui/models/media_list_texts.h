#pragma once
// The texts of a media list row, as the screen reader reads them.
#include <string>

#include "core/media/probe.h"

namespace tovrelle {

struct MediaRowTexts {
    std::string filename;
    std::string details;
    std::string status;
    bool operator==(const MediaRowTexts&) const = default;
};

// Status of an item without a cue sheet: "Ready", "Output: MP3 CBR 192k / Stereo",
// with "(+Tracks, Audio Track, Metadata)" markers for the choices made.
std::string get_media_status_label(const MediaMetadata& item);

MediaRowTexts build_media_row_texts(const MediaMetadata& item);

}  // namespace tovrelle
