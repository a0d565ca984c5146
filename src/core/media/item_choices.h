#pragma once
// Per-item choices the windows attach to a media item, as records with their
// JSON form at the boundary (dialogs, presets, tests give JSON). Reading JSON
// goes through the normalising readers below, never through a bare cast, so a
// stored value of any shape gives a sound record or none.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "core/media/track_records.h"

namespace tovrelle {

// The audio stream chosen for extraction from a video.
struct AudioTrackChoice {
    std::optional<int> original_index;  // the stream's index; none when unreadable
    std::string codec_name;
    std::string language;
    std::string title;
    bool is_default = false;
    bool forced = false;

    bool operator==(const AudioTrackChoice&) const = default;
};
void to_json(Json& json, const AudioTrackChoice& choice);
void from_json(const Json& json, AudioTrackChoice& choice);
// A choice from stored JSON: none unless it is an object.
std::optional<AudioTrackChoice> read_audio_track_choice(const Json& stored);

// The item's own output format and settings, in place of the batch's.
struct OutputOverride {
    std::string format;              // never empty
    Json settings = Json::object();  // a format settings record (may hold "summary")

    bool operator==(const OutputOverride&) const = default;
};
void to_json(Json& json, const OutputOverride& choice);
// An override from stored JSON ({format, settings}): none without a format text.
std::optional<OutputOverride> read_output_override(const Json& stored);

// Tags to write or clear and what becomes of the cover. Always normalised:
// built by metadata_overrides_from_json (core/media/metadata_edit.h).
struct CoverOverride {
    std::string action = "keep";  // "keep", "replace" or "remove"
    std::string path;             // the new picture, for "replace"

    bool operator==(const CoverOverride&) const = default;
};
struct MetadataOverrides {
    // Catalogue key -> text, in catalogue order; "" clears the tag.
    std::vector<std::pair<std::string, std::string>> tags;
    CoverOverride cover;

    // Nothing to apply: no tag and the cover kept.
    bool empty() const { return tags.empty() && cover.action == "keep"; }
    bool operator==(const MetadataOverrides&) const = default;
};

// Everything the user chose for one item, apart from what the file holds
// (MediaFacts, core/media/probe.h). A blank record: no choice made.
struct ItemChoices {
    std::optional<TrackSettings> track_settings;         // none: every stream, as in the source
    std::optional<AudioTrackChoice> audio_extract_track;  // none: the default or first audio track
    MetadataOverrides metadata_overrides;                 // empty when none
    std::optional<OutputOverride> output_override;       // none: the batch's format and settings

    bool operator==(const ItemChoices&) const = default;
};

}  // namespace tovrelle
