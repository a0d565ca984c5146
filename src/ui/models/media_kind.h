#pragma once
// The three kinds of media the main window lists apart. Inside the program a
// kind is this enum; its word ("audio", "video", "image") appears only where
// it is stored (last_format_audio...) or handed to the format labels.
#include <array>

#include "core/media/probe.h"

namespace tovrelle::ui {

enum class MediaKind { audio, video, image };

// In the order the lists and their tabs appear.
inline constexpr std::array<MediaKind, 3> MEDIA_KINDS = {MediaKind::audio, MediaKind::video, MediaKind::image};

inline const char* media_kind_key(MediaKind kind) {
    switch (kind) {
        case MediaKind::audio: return "audio";
        case MediaKind::image: return "image";
        case MediaKind::video: break;
    }
    return "video";
}

// The list an item belongs to: images apart, anything with a picture stream
// is video, the rest audio.
inline MediaKind media_kind_of(const MediaMetadata& item) {
    if (item.is_image) return MediaKind::image;
    if (item.has_video) return MediaKind::video;
    return MediaKind::audio;
}

inline size_t media_kind_index(MediaKind kind) { return static_cast<size_t>(kind); }

}  // namespace tovrelle::ui
