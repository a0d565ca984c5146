#pragma once
// What the track dialogs decide, apart from their windows: the texts of a
// track row, the language and flag labels, the edits a page makes to its
// entries (keep, order, language, title, flags), the audio track offered
// first for extraction, and how one audio-track choice carries over to other
// files.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/media/item_choices.h"
#include "core/media/probe.h"
#include "core/media/track_records.h"

namespace tovrelle {

// The languages a track can be given, by ISO 639-2/B code, with their msgids.
extern const std::vector<std::pair<std::string, std::string>> LANGUAGE_MSGIDS;

// Translated name of a language code; "" counts as "und"; a code outside the
// table is shown as itself.
std::string language_display_name(const std::string& code);

struct LanguageChoice {
    std::string code;
    std::string name;  // translated
};
// Every language of the table, sorted by translated name in character-code order.
std::vector<LanguageChoice> sorted_language_choices();
// Position of `code` among `choices`; the first entry when it is not there.
size_t language_choice_position(const std::vector<LanguageChoice>& choices, const std::string& code);

// Check-box label and Flags-column label of a disposition, translated. A name
// outside the table reads as its words capitalised ("clean_effects" ->
// "Clean Effects").
std::string disposition_label(const std::string& disposition);
std::string disposition_row_label(const std::string& disposition);

// The dispositions a page shows as check boxes: base then advanced ones for
// video and audio, the base ones only for subtitles.
std::vector<std::string> visible_dispositions(const std::string& track_type);

// Copies of `entries` ready for a page: an empty ui_id becomes the position
// from 1, and each editable disposition of the type the entry lacks is added,
// off, after the ones it has.
TrackEntries prepare_panel_entries(const TrackEntries& entries, const std::string& track_type);

// The cells of a track row: "#", "Codec", "Lang", "Title", "Flags".
struct TrackRowTexts {
    std::string number;
    std::string codec;
    std::string language;
    std::string title;
    std::string flags;
    bool operator==(const TrackRowTexts&) const = default;
};
TrackRowTexts track_row_texts(const TrackEntry& entry, const std::string& track_type);

// One page's entries and the edits the page makes to them. Row i shows entry i.
class TrackPanelModel {
public:
    TrackPanelModel(const TrackEntries& entries, std::string track_type);

    const std::string& track_type() const { return track_type_; }
    const TrackEntries& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    TrackRowTexts row_texts(size_t row) const;

    bool keep(size_t row) const;
    void set_keep(size_t row, bool keep);
    void toggle_keep(size_t row);
    bool has_any_kept() const;

    // Swaps `row` with its neighbour (-1 up, +1 down); the row it went to, or
    // nothing when it would leave the list.
    std::optional<size_t> move(size_t row, int direction);

    // Writes the language (when one is chosen) and the title into the entry.
    void set_language_and_title(size_t row, const std::optional<std::string>& language,
                                const std::string& title);
    bool disposition(size_t row, const std::string& name) const;
    // Sets one flag. Setting "default" clears it on every other row: the rows
    // whose texts changed, `row` included.
    std::vector<size_t> set_disposition(size_t row, const std::string& name, bool value);

private:
    std::string track_type_;
    TrackEntries entries_;
};

// What is spoken after Ctrl+Up or Ctrl+Down on `row`: where the track went
// ("AAC English Main moved, 1 of 2"), or that it cannot go further.
std::string track_move_announcement(const TrackPanelModel& model, size_t row, int direction, bool moved);

// An audio stream as the record kept for extraction.
AudioTrackChoice serialize_audio_track(const MediaTrack& track);

// "AAC - English - \"Director\" (Default, Forced)"
std::string audio_track_line(const AudioTrackChoice& record);

// The row shown selected first among `records`: the previous choice's stream,
// else the first default stream, else the first; none without streams.
std::optional<size_t> initial_audio_track_row(const std::vector<AudioTrackChoice>& records,
                                              const std::optional<AudioTrackChoice>& current);

// The audio track of `target` at the place `chosen` holds among the
// reference item's audio tracks; none when the target has no track there.
std::optional<AudioTrackChoice> audio_track_at_same_position(const MediaFacts& reference,
                                                             const AudioTrackChoice& chosen,
                                                             const MediaFacts& target);

// The rows a track action changes: the target rows when there are several,
// else the menu row; rows no longer in a list of `row_count` left out.
std::vector<int> track_action_targets(int menu_row, const std::vector<int>& target_rows, size_t row_count);

// What one audio-track choice made on the menu's item gives each target row:
// the menu's item the chosen record, every other target the track at the
// same place among its audio tracks, or nothing (counted as unmatched).
struct AudioTrackAssignments {
    std::vector<std::pair<int, AudioTrackChoice>> records;  // (row, record), in target order
    int unmatched = 0;
};
AudioTrackAssignments assign_audio_track_by_position(const std::vector<MediaMetadata>& items, int menu_row,
                                                     const std::vector<int>& targets,
                                                     const AudioTrackChoice& chosen);

// Status after an audio track was applied to several files.
std::string audio_track_applied_status(int applied, int unmatched);
// Status after the audio track of one file was chosen.
std::string audio_track_selected_status(const AudioTrackChoice& record);
// Status after track settings were given to `count` files (`name` when one).
std::string track_settings_applied_status(int count, const std::string& name);

}  // namespace tovrelle
