/*
 * Builds the texts of the track dialogs, applies a page's edits to its entries, and carries one
 * audio-track choice over to other files. Entries are completed by prepare_panel_entries and then
 * held by TrackPanelModel, where a row is simply an index into one vector, so a row number kept
 * across a move points at another track. Labels come from two static tables of msgids that are
 * translated at each lookup. For extraction, a stream becomes an AudioTrackChoice, and its place
 * among the reference file's audio tracks picks the track in each other file.
 */
#include "core/media/track_editing.h"

#include <algorithm>

#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/media/track_settings.h"

namespace tovrelle {

// Empty codes are looked up as "und", so that entry has to stay, or an untagged track would show
// the bare code. Codes match exactly: "fra" is not "fre" and is shown as "fra".
const std::vector<std::pair<std::string, std::string>> LANGUAGE_MSGIDS = {
    {"und", N_("Undetermined")}, {"fre", N_("French")},  {"eng", N_("English")},    {"jpn", N_("Japanese")},
    {"spa", N_("Spanish")},      {"ger", N_("German")},  {"ita", N_("Italian")},    {"por", N_("Portuguese")},
    {"rus", N_("Russian")},      {"chi", N_("Chinese")}, {"dut", N_("Dutch")},      {"pol", N_("Polish")},
    {"kor", N_("Korean")},       {"hin", N_("Hindi")},   {"ara", N_("Arabic")},
};

namespace {

// Both labels are untranslated msgids; callers pass them through _translate.
struct DispositionLabels {
    const char* name;
    const char* check_box;
    const char* row;
};

// Looked up by name, so the order here does not affect the order in which flags are shown.
const DispositionLabels DISPOSITION_LABELS[] = {
    {"default", N_("Default"), N_("Default")},
    {"forced", N_("Forced"), N_("Forced")},
    {"visual_impaired", N_("Audio Description"), N_("AD")},
    {"hearing_impaired", N_("Hearing Impaired"), N_("HI")},
    {"captions", N_("Captions"), N_("Captions")},
    {"descriptions", N_("Descriptions"), N_("Descriptions")},
    {"original", N_("Original"), N_("Original")},
    {"comment", N_("Commentary"), N_("Commentary")},
    {"dub", N_("Dub"), N_("Dub")},
    {"lyrics", N_("Lyrics"), N_("Lyrics")},
    {"karaoke", N_("Karaoke"), N_("Karaoke")},
    {"clean_effects", N_("Clean Effects"), N_("Clean Effects")},
    {"non_diegetic", N_("Non-Diegetic"), N_("Non-Diegetic")},
};

// The result points into the static table and is null for an unknown name, which callers answer
// with words_capitalised.
const DispositionLabels* find_labels(const std::string& name) {
    for (const auto& labels : DISPOSITION_LABELS)
        if (name == labels.name) return &labels;
    return nullptr;
}

// "clean_effects" -> "Clean Effects", for a flag the table does not know.
std::string words_capitalised(const std::string& name) {
    std::string text;
    bool word_start = true;
    for (const char c : name) {
        if (c == '_') {
            text += ' ';
            word_start = true;
            continue;
        }
        // Only ASCII a to z is changed, so the bytes of a multi-byte character pass through as
        // they are.
        text += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // Any character other than an underscore ends the word start, even a digit: "3d_mix"
        // becomes "3d Mix".
        word_start = false;
    }
    return text;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        // Tests the text rather than the loop position, because the leading parts may have been
        // skipped as empty: "", "AAC", "Main" joined by a space give "AAC Main".
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

std::vector<std::string> type_dispositions(const std::string& track_type) {
    try {
        return editable_dispositions(track_type);
    } catch (const std::invalid_argument&) {
        // A type that editable_dispositions rejects counts as having no flags, so pages and row
        // texts still work for it, just without dispositions.
        return {};
    }
}

}  // namespace

std::string language_display_name(const std::string& code) {
    const std::string key = code.empty() ? "und" : code;
    for (const auto& [known, msgid] : LANGUAGE_MSGIDS)
        if (known == key) return _translate(msgid);
    return key;
}

// Sorting follows translation, so the order depends on the interface language. Names compare as
// unsigned bytes, which puts an accented first letter after Z.
std::vector<LanguageChoice> sorted_language_choices() {
    std::vector<LanguageChoice> choices;
    for (const auto& [code, msgid] : LANGUAGE_MSGIDS) choices.push_back({code, _translate(msgid)});
    // Byte order of UTF-8 is character-code order.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const LanguageChoice& a, const LanguageChoice& b) { return a.name < b.name; });
    return choices;
}

size_t language_choice_position(const std::vector<LanguageChoice>& choices, const std::string& code) {
    const std::string key = code.empty() ? "und" : code;
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].code == key) return i;
    // Also the answer for an empty list, so the caller must know there are choices before indexing
    // with it.
    return 0;
}

// Differs from the row label only where the table has a short form: "visual_impaired" is "Audio
// Description" here and "AD" in the row.
std::string disposition_label(const std::string& disposition) {
    if (const auto* labels = find_labels(disposition)) return _translate(labels->check_box);
    return _translate(words_capitalised(disposition));
}

std::string disposition_row_label(const std::string& disposition) {
    if (const auto* labels = find_labels(disposition)) return _translate(labels->row);
    return _translate(words_capitalised(disposition));
}

// For subtitles this can be shorter than the list prepare_panel_entries fills in, so an entry may
// carry a flag that is on and yet appears in no row text.
std::vector<std::string> visible_dispositions(const std::string& track_type) {
    if (track_type == TRACK_TYPE_SUBTITLE) {
        for (const auto& [type, names] : BASE_DISPOSITIONS_BY_TYPE)
            if (type == track_type) return names;
    }
    return type_dispositions(track_type);
}

TrackEntries prepare_panel_entries(const TrackEntries& entries, const std::string& track_type) {
    TrackEntries prepared = entries;
    const auto editable = type_dispositions(track_type);
    size_t position = 0;
    for (auto& entry : prepared) {
        // Counts every entry, including those that already have an id: ids "7", "", "" become "7",
        // "2", "3".
        ++position;
        if (entry.ui_id.empty()) entry.ui_id = std::to_string(position);
        for (const auto& name : editable) {
            // Looks for the name whatever its value, so a flag already present keeps its state and
            // place and is not added twice.
            const bool present = std::any_of(entry.dispositions.begin(), entry.dispositions.end(),
                                             [&name](const DispositionFlag& flag) { return flag.name == name; });
            if (!present) entry.dispositions.push_back({name, false});
        }
    }
    return prepared;
}

TrackRowTexts track_row_texts(const TrackEntry& entry, const std::string& track_type) {
    TrackRowTexts texts;
    // The number belongs to the entry, not to the row, so it travels with the track when rows are
    // swapped.
    texts.number = entry.ui_id;
    texts.codec = to_upper_ascii(entry.codec_name);
    texts.language = language_display_name(entry.language);
    texts.title = entry.title;
    // Serves only as a filter: the flags are listed in the entry's own order.
    const auto shown = visible_dispositions(track_type);
    std::vector<std::string> flags;
    for (const auto& flag : entry.dispositions)
        if (flag.on && contains(shown, flag.name)) flags.push_back(disposition_row_label(flag.name));
    texts.flags = join(flags, ", ");
    return texts;
}

// Members are initialised in declaration order, so track_type_ must stay declared before entries_:
// the parameter has been moved from by then, and the member is what gets read.
TrackPanelModel::TrackPanelModel(const TrackEntries& entries, std::string track_type)
    : track_type_(std::move(track_type)), entries_(prepare_panel_entries(entries, track_type_)) {}

TrackRowTexts TrackPanelModel::row_texts(size_t row) const {
    return row < size() ? track_row_texts(entries_[row], track_type_) : TrackRowTexts{};
}

bool TrackPanelModel::keep(size_t row) const { return row < size() && entries_[row].keep; }

void TrackPanelModel::set_keep(size_t row, bool keep) {
    if (row < size()) entries_[row].keep = keep;
}

// A row outside the list reads as not kept, and set_keep then ignores the write, so nothing
// changes.
void TrackPanelModel::toggle_keep(size_t row) { set_keep(row, !keep(row)); }

bool TrackPanelModel::has_any_kept() const {
    for (size_t row = 0; row < size(); ++row)
        if (keep(row)) return true;
    return false;
}

std::optional<size_t> TrackPanelModel::move(size_t row, int direction) {
    if (row >= size() || (direction != -1 && direction != 1)) return std::nullopt;
    // Row 0 is turned away before the subtraction below, since an unsigned 0 minus 1 wraps to the
    // largest size_t.
    if (direction < 0 && row == 0) return std::nullopt;
    const size_t target = direction < 0 ? row - 1 : row + 1;
    // Stops the last row from moving down: with 3 rows, row 2 gives target 3.
    if (target >= size()) return std::nullopt;
    std::swap(entries_[row], entries_[target]);
    return target;
}

// No language leaves the entry's language alone, but the title is always written, so an empty one
// clears it.
void TrackPanelModel::set_language_and_title(size_t row, const std::optional<std::string>& language,
                                             const std::string& title) {
    if (row >= size()) return;
    if (language) entries_[row].language = *language;
    entries_[row].title = title;
}

bool TrackPanelModel::disposition(size_t row, const std::string& name) const {
    return row < size() && entries_[row].disposition(name);
}

std::vector<size_t> TrackPanelModel::set_disposition(size_t row, const std::string& name, bool value) {
    if (row >= size()) return {};
    entries_[row].set_disposition(name, value);
    // The edited row comes first and is reported even when the flag already had that value.
    std::vector<size_t> changed{row};
    // One default stream per type: ticking it on one track takes it off the others.
    if (name == "default" && value) {
        for (size_t other = 0; other < size(); ++other) {
            // Rows without the flag on are skipped, so they are neither reported nor given a new
            // entry. Ticking row 1 while row 0 is the default returns 1, 0. Unticking never
            // reaches this loop and can leave no default at all.
            if (other == row || !disposition(other, "default")) continue;
            entries_[other].set_disposition("default", false);
            changed.push_back(other);
        }
    }
    return changed;
}

// `row` is where the track stands now, so after a successful move pass the row that move returned:
// the name and position are both read from it. `direction` matters only when nothing moved.
std::string track_move_announcement(const TrackPanelModel& model, size_t row, int direction, bool moved) {
    if (row >= model.size()) return {};
    const TrackRowTexts texts = model.row_texts(row);
    const std::string name = join({texts.codec, texts.language, texts.title}, " ");
    if (!moved) {
        return direction < 0 ? _translatef("{name} is already first", {{"name", name}})
                             : _translatef("{name} is already last", {{"name", name}});
    }
    return _translatef("{name} moved, {pos} of {total}",
                       {{"name", name}, {"pos", std::to_string(row + 1)}, {"total", std::to_string(model.size())}});
}

AudioTrackChoice serialize_audio_track(const MediaTrack& track) {
    AudioTrackChoice record;
    // A negative index means unknown and is not recorded. Such a record cannot be traced to a
    // place in another file.
    if (track.index >= 0) record.original_index = track.index;
    record.codec_name = track.codec_name;
    record.language = track.language.empty() ? "und" : track.language;
    record.title = track.title;
    record.is_default = track.is_default();
    record.forced = track.is_forced();
    return record;
}

std::string audio_track_line(const AudioTrackChoice& record) {
    // The quotes are added only around a real title, because an empty quoted pair would not count
    // as empty in join and would be shown.
    std::string line = join({to_upper_ascii(record.codec_name), language_display_name(record.language),
                             record.title.empty() ? std::string() : "\"" + record.title + "\""},
                            " - ");
    std::vector<std::string> flags;
    if (record.is_default) flags.push_back(_translate("Default"));
    if (record.forced) flags.push_back(_translate("Forced"));
    if (!flags.empty()) line += " (" + join(flags, ", ") + ")";
    return line;
}

std::optional<size_t> initial_audio_track_row(const std::vector<AudioTrackChoice>& records,
                                              const std::optional<AudioTrackChoice>& current) {
    // The index must be set before comparing: two unset ones compare equal, and the choice would
    // match the first record without an index.
    if (current && current->original_index) {
        for (size_t row = 0; row < records.size(); ++row)
            if (records[row].original_index == current->original_index) return row;
    }
    for (size_t row = 0; row < records.size(); ++row)
        if (records[row].is_default) return row;
    if (!records.empty()) return 0;
    return std::nullopt;
}

// The stream index is used only to find the place in the reference. With reference audio streams
// 1, 2, 3 and stream 2 chosen, the place is 1; a target with audio streams 1 and 4 then gives
// stream 4.
std::optional<AudioTrackChoice> audio_track_at_same_position(const MediaFacts& reference,
                                                             const AudioTrackChoice& chosen,
                                                             const MediaFacts& target) {
    if (!chosen.original_index) return std::nullopt;
    for (size_t position = 0; position < reference.audio_tracks.size(); ++position) {
        if (reference.audio_tracks[position].index != *chosen.original_index) continue;
        if (position >= target.audio_tracks.size()) return std::nullopt;
        return serialize_audio_track(target.audio_tracks[position]);
    }
    return std::nullopt;
}

std::vector<int> track_action_targets(int menu_row, const std::vector<int>& target_rows, size_t row_count) {
    // A single target row gives way to the menu row: menu row 2 with target 4 yields 2. With
    // several targets the menu row is not added if it is missing from them.
    std::vector<int> targets = target_rows.size() > 1 ? target_rows : std::vector<int>{menu_row};
    std::erase_if(targets, [row_count](int row) { return row < 0 || static_cast<size_t>(row) >= row_count; });
    return targets;
}

AudioTrackAssignments assign_audio_track_by_position(const std::vector<MediaMetadata>& items, int menu_row,
                                                     const std::vector<int>& targets,
                                                     const AudioTrackChoice& chosen) {
    AudioTrackAssignments result;
    // Without a valid reference item nothing is assigned, and nothing is counted as unmatched
    // either.
    if (menu_row < 0 || static_cast<size_t>(menu_row) >= items.size()) return result;
    const MediaMetadata& reference = items[static_cast<size_t>(menu_row)];
    for (const int row : targets) {
        // Rows outside the list are dropped uncounted, so records plus unmatched equals the number
        // of valid targets.
        if (row < 0 || static_cast<size_t>(row) >= items.size()) continue;
        // Stream numbers and languages of other files say nothing about which
        // of their tracks it is: only the place among the audio tracks counts.
        std::optional<AudioTrackChoice> record =
            row == menu_row ? chosen : audio_track_at_same_position(reference, chosen, items[static_cast<size_t>(row)]);
        if (record) result.records.emplace_back(row, std::move(*record));
        else ++result.unmatched;
    }
    return result;
}

std::string audio_track_applied_status(int applied, int unmatched) {
    if (unmatched > 0) {
        return _translatef("Audio track applied to {applied} files ({unmatched} without a matching track).",
                           {{"applied", std::to_string(applied)}, {"unmatched", std::to_string(unmatched)}});
    }
    return _translatef("Audio track applied to {applied} files.", {{"applied", std::to_string(applied)}});
}

std::string audio_track_selected_status(const AudioTrackChoice& record) {
    std::vector<std::string> parts{to_upper_ascii(record.codec_name)};
    // Shows the code in capitals, such as "ENG", where audio_track_line shows the translated name,
    // and leaves out an undetermined language altogether.
    if (!record.language.empty() && record.language != "und") parts.push_back(to_upper_ascii(record.language));
    if (!record.title.empty()) parts.push_back("\"" + record.title + "\"");
    return _translatef("Audio extraction track selected: {track}", {{"track", join(parts, " - ")}});
}

// `name` is used for any count up to 1, so it must be filled in then.
std::string track_settings_applied_status(int count, const std::string& name) {
    if (count > 1) return _translatef("Track settings applied to {count} files.", {{"count", std::to_string(count)}});
    return _translatef("Track settings applied to {name}.", {{"name", name}});
}

}  // namespace tovrelle
