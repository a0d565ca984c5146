#pragma once
// The user's choice of streams for a video output, as records: which streams
// of each type are kept, in output order, with their language, title and
// disposition flags. Defaults are the members' initialisers; JSON exists only
// where these cross a file or process boundary (core/media/track_settings.h
// reads every form written so far and writes the current one).
#include <string>
#include <utility>
#include <vector>

namespace tovrelle {

// What a stream without a codec name or a language tag is given.
inline constexpr const char* UNKNOWN_CODEC = "unknown";
inline constexpr const char* UNDETERMINED_LANGUAGE = "und";

// One disposition of an entry, on or off.
struct DispositionFlag {
    std::string name;  // "default", "forced", "visual_impaired"...
    bool on = false;

    bool operator==(const DispositionFlag&) const = default;
};

// One source stream as it goes (or does not go) into the output.
struct TrackEntry {
    std::string ui_id;                  // the row's number in the dialog; "" when unknown
    int original_index = -1;            // stream index in the source; -1 when unknown
    std::string codec_name = UNKNOWN_CODEC;
    std::string language = UNDETERMINED_LANGUAGE;
    std::string title;                  // "" when none
    bool keep = true;
    // Each editable disposition of the type once, in the order of the type's
    // table (track_settings.h); the command writes the set ones in this order.
    std::vector<DispositionFlag> dispositions;

    bool disposition(const std::string& name) const;
    // Sets a flag, appended when the entry has none of that name.
    void set_disposition(const std::string& name, bool on);

    bool operator==(const TrackEntry&) const = default;
};

using TrackEntries = std::vector<TrackEntry>;

// Per type, the entries in output order.
struct TrackSettings {
    TrackEntries video;
    TrackEntries audio;
    TrackEntries subtitle;

    // "video", "audio" or "subtitle"; throws std::invalid_argument otherwise.
    TrackEntries& of(const std::string& track_type);
    const TrackEntries& of(const std::string& track_type) const;

    bool operator==(const TrackSettings&) const = default;
};

}  // namespace tovrelle
