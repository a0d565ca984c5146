/*
 * Checks the decisions behind the track dialogs without opening a window. Films are built by hand
 * as MediaMetadata. For the panel, their effective settings become entries, a TrackPanelModel
 * edits these, and the results are read back as row texts, flags and entries. For audio
 * extraction, a MediaTrack is turned into an AudioTrackChoice, which is then preselected in a
 * list, matched by position in other files and described in status lines. The remaining tests pin
 * the language names, the flag labels and the rows that a menu action applies to.
 */
#include "core/media/track_editing.h"

#include <gtest/gtest.h>

#include "core/media/track_settings.h"
#include "test_media.h"

namespace tovrelle {
namespace {

using test::make_track;

// Stream numbers run across all types, so they differ from rows: subtitle streams 3 and 4 are rows
// 0 and 1. Both audio tracks are French, which leaves codec and title to tell them apart, and
// "swe" is a language without a display name. Several tests depend on these details.
MediaMetadata two_audio_film() {
    MediaMetadata meta("/videos/film.mkv");
    meta.video_tracks = {make_track(0, "video", "h264", {{"default", 1}})};
    meta.audio_tracks = {make_track(1, "audio", "aac", {{"default", 1}}, "fre"),
                         make_track(2, "audio", "ac3", {}, "fre", "Director")};
    meta.subtitle_tracks = {make_track(3, "subtitle", "subrip", {}, "eng"),
                            make_track(4, "subtitle", "subrip", {{"forced", 1}}, "swe")};
    return meta;
}

// Returns a copy, because the settings object it is taken from is a temporary that ends with the
// statement.
TrackEntries entries_of(const MediaMetadata& meta, const char* track_type) {
    return get_effective_track_settings(meta).of(track_type);
}

// An empty code counts as "und", and a code without a name is shown as it stands. The lookup is
// case-sensitive, so "FRE" is not turned into "French".
TEST(TrackLanguages, DisplayNames) {
    const struct {
        std::string code;
        std::string shown;
    } cases[] = {{"fre", "French"}, {"und", "Undetermined"}, {"", "Undetermined"}, {"swe", "swe"},
                 {"ara", "Arabic"}, {"FRE", "FRE"}};
    for (const auto& c : cases) EXPECT_EQ(language_display_name(c.code), c.shown) << c.code;
}

TEST(TrackLanguages, ChoicesSortedByShownName) {
    const auto choices = sorted_language_choices();
    // Stops the test on a wrong count, because the positions below index into this list.
    ASSERT_EQ(choices.size(), 15u);
    std::vector<std::string> names;
    for (const auto& choice : choices) names.push_back(choice.name);
    // The order is that of the shown names. "Undetermined" gets no special place; it is last by
    // the alphabet, at position 14.
    EXPECT_EQ(names, (std::vector<std::string>{"Arabic", "Chinese", "Dutch", "English", "French", "German", "Hindi",
                                               "Italian", "Japanese", "Korean", "Polish", "Portuguese", "Russian",
                                               "Spanish", "Undetermined"}));
    EXPECT_EQ(choices[language_choice_position(choices, "fre")].code, "fre");
    EXPECT_EQ(language_choice_position(choices, ""), 14u);  // "" counts as und
    EXPECT_EQ(language_choice_position(choices, "swe"), 0u);  // unknown: the first entry is shown
}

// The panel rows use shorter labels than the check boxes. In this table only the two impairment
// flags differ, such as "AD" for "Audio Description".
TEST(TrackFlags, Labels) {
    const struct {
        std::string name;
        std::string check_box;
        std::string row;
    } cases[] = {{"default", "Default", "Default"},
                 {"visual_impaired", "Audio Description", "AD"},
                 {"hearing_impaired", "Hearing Impaired", "HI"},
                 {"comment", "Commentary", "Commentary"},
                 {"non_diegetic", "Non-Diegetic", "Non-Diegetic"},
                 {"still_image", "Still Image", "Still Image"},
                 {"timed_thumbnails", "Timed Thumbnails", "Timed Thumbnails"}};
    for (const auto& c : cases) {
        EXPECT_EQ(disposition_label(c.name), c.check_box) << c.name;
        EXPECT_EQ(disposition_row_label(c.name), c.row) << c.name;
    }
}

// Comparing vectors checks the order as well as the content, so moving a check box on a page fails
// here.
TEST(TrackFlags, VisibleCheckBoxesByPage) {
    EXPECT_EQ(visible_dispositions("video"), (std::vector<std::string>{"default"}));
    EXPECT_EQ(visible_dispositions("audio"),
              (std::vector<std::string>{"default", "visual_impaired", "dub", "original", "comment"}));
    EXPECT_EQ(visible_dispositions("subtitle"), (std::vector<std::string>{"default", "forced", "hearing_impaired"}));
}

TEST(TrackPanelEntries, MissingFieldsAreFilled) {
    TrackEntry numbered;
    numbered.ui_id = "9";
    numbered.keep = false;
    numbered.dispositions = {{"captions", true}};
    // One entry with nothing filled in and one with its own number, keep state and flag, to show
    // that gaps are filled and given values are kept.
    const TrackEntries stored{TrackEntry{}, numbered};
    const TrackEntries prepared = prepare_panel_entries(stored, "subtitle");
    ASSERT_EQ(prepared.size(), 2u);
    // A missing number is taken from the position, counted from 1: index 0 gives "1". The second
    // entry keeps its "9" rather than becoming "2".
    EXPECT_EQ(prepared[0].ui_id, "1");
    EXPECT_EQ(prepared[0].codec_name, "unknown");
    EXPECT_EQ(prepared[0].language, "und");
    EXPECT_EQ(prepared[0].title, "");
    EXPECT_EQ(prepared[0].keep, true);
    EXPECT_EQ(prepared[0].dispositions.size(), 8u);  // base and advanced, all false
    for (const auto& flag : prepared[0].dispositions) EXPECT_FALSE(flag.on) << flag.name;
    EXPECT_EQ(prepared[1].ui_id, "9");
    EXPECT_EQ(prepared[1].keep, false);
    // A hidden advanced flag stays in the entry untouched.
    EXPECT_TRUE(prepared[1].disposition("captions"));
    // The flag already present keeps its place at the front and the missing ones are added after
    // it: one plus seven makes the same eight, with no second "captions".
    EXPECT_EQ(prepared[1].dispositions.front().name, "captions");
    EXPECT_EQ(prepared[1].dispositions.size(), 8u);
    // The caller's entries are never changed.
    EXPECT_EQ(stored[0].ui_id, "");
}

TEST(TrackPanelRows, Cells) {
    const MediaMetadata film = two_audio_film();
    TrackPanelModel audio(entries_of(film, "audio"), "audio");
    // The first column counts within the type, not across the file: audio streams 1 and 2 are
    // shown as "1" and "2", and subtitle stream 4 below is "2" as well.
    EXPECT_EQ(audio.row_texts(0), (TrackRowTexts{"1", "AAC", "French", "", "Default"}));
    EXPECT_EQ(audio.row_texts(1), (TrackRowTexts{"2", "AC3", "French", "Director", ""}));

    TrackPanelModel subtitles(entries_of(film, "subtitle"), "subtitle");
    EXPECT_EQ(subtitles.row_texts(1), (TrackRowTexts{"2", "SUBRIP", "swe", "", "Forced"}));

    // Flags follow the entry's map order; hidden ones are not listed.
    TrackEntry entry;
    entry.ui_id = "3";
    entry.codec_name = "ass";
    entry.language = "eng";
    entry.dispositions = {{"hearing_impaired", true}, {"captions", true}, {"default", true}, {"forced", false}};
    // "captions" is on but has no check box on the subtitle page, and "forced" is off, so two
    // flags remain. They keep the entry's order, although the page lists "default" first.
    EXPECT_EQ(track_row_texts(entry, "subtitle").flags, "HI, Default");
    TrackEntry audio_entry = entry;
    audio_entry.dispositions = {{"comment", true}, {"visual_impaired", true}};
    EXPECT_EQ(track_row_texts(audio_entry, "audio").flags, "Commentary, AD");
}

// Only one track of a type can be the default, so ticking it on one row clears it on the other.
// Clearing it is allowed and can leave no default at all.
TEST(TrackPanelEdits, TickingDefaultClearsTheOthers) {
    TrackPanelModel audio(entries_of(two_audio_film(), "audio"), "audio");
    // The returned rows are those whose flags changed, the edited one first: row 1 gained the flag
    // and row 0 lost it.
    EXPECT_EQ(audio.set_disposition(1, "default", true), (std::vector<size_t>{1, 0}));
    EXPECT_FALSE(audio.disposition(0, "default"));
    EXPECT_EQ(audio.row_texts(0).flags, "");
    EXPECT_EQ(audio.row_texts(1).flags, "Default");
    // Clearing it touches no other track.
    EXPECT_EQ(audio.set_disposition(1, "default", false), (std::vector<size_t>{1}));
    EXPECT_FALSE(audio.disposition(0, "default"));
    // Other flags are independent.
    audio.set_disposition(0, "comment", true);
    audio.set_disposition(1, "comment", true);
    EXPECT_TRUE(audio.disposition(0, "comment"));
}

TEST(TrackPanelEdits, MovesKeepKeepAndNumber) {
    TrackPanelModel subtitles(entries_of(two_audio_film(), "subtitle"), "subtitle");
    // Set before the moves, so the checks at the end can tell whether the keep state travels with
    // its track or stays at the row.
    subtitles.set_keep(1, false);
    // The refused moves come first and must leave the order alone: up from the first row, down
    // from the last, a row that does not exist and a step of two. Only the last case swaps the two
    // rows.
    const struct {
        size_t row;
        int direction;
        std::optional<size_t> to;
    } cases[] = {{0, -1, std::nullopt}, {1, 1, std::nullopt}, {5, -1, std::nullopt}, {0, 2, std::nullopt},
                 {1, -1, 0}};
    for (const auto& c : cases) EXPECT_EQ(subtitles.move(c.row, c.direction), c.to) << c.row << c.direction;
    // Stream 4 is now in row 0 and still shows number 2, because a move changes the order and not
    // the identity of a track.
    EXPECT_EQ(subtitles.entries()[0].original_index, 4);
    EXPECT_EQ(subtitles.row_texts(0).number, "2");  // the stream's place in the file
    EXPECT_FALSE(subtitles.keep(0));
    EXPECT_TRUE(subtitles.keep(1));
}

// With `false` for a refused move, the direction decides between "already first" and "already
// last". The title is spoken only when the track has one.
TEST(TrackPanelEdits, MoveAnnouncements) {
    TrackPanelModel audio(entries_of(two_audio_film(), "audio"), "audio");
    EXPECT_EQ(track_move_announcement(audio, 0, -1, false), "AAC French is already first");
    EXPECT_EQ(track_move_announcement(audio, 1, 1, false), "AC3 French Director is already last");
    ASSERT_EQ(audio.move(1, -1), 0u);
    // The row passed is the one the track has reached, not the one it left: after moving from 1 to
    // 0, row 0 is announced as "1 of 2".
    EXPECT_EQ(track_move_announcement(audio, 0, -1, true), "AC3 French Director moved, 1 of 2");
}

TEST(TrackPanelEdits, KeepAndLanguage) {
    TrackPanelModel video(entries_of(two_audio_film(), "video"), "video");
    EXPECT_TRUE(video.has_any_kept());
    // The film has a single video track, so one toggle is enough to leave none kept.
    video.toggle_keep(0);
    EXPECT_FALSE(video.has_any_kept());

    TrackPanelModel subtitles(entries_of(two_audio_film(), "subtitle"), "subtitle");
    subtitles.set_keep(0, false);
    subtitles.set_keep(1, false);
    EXPECT_FALSE(subtitles.has_any_kept());
    for (const auto& entry : subtitles.entries()) EXPECT_EQ(entry.keep, false);

    // No language means leave it as it is, while the title is still written; an empty string would
    // be a different request.
    subtitles.set_language_and_title(1, std::nullopt, "Signs");
    EXPECT_EQ(subtitles.entries()[1].language, "swe");
    subtitles.set_language_and_title(1, std::string("ger"), "Signs");
    // The entry is given the code "ger", and the row shows its display name.
    EXPECT_EQ(subtitles.row_texts(1).language, "German");
    EXPECT_EQ(subtitles.row_texts(1).title, "Signs");
}

// Compared as JSON, so the key names are checked along with the values. An empty language becomes
// "und", and a flag that the track does not list is written as false rather than left out.
TEST(AudioTrackRecord, FromTrack) {
    const struct {
        MediaTrack track;
        Json record;
    } cases[] = {
        {make_track(2, "audio", "ac3", {{"default", 1}, {"forced", 1}}, "fre", "Director"),
         {{"original_index", 2}, {"codec_name", "ac3"}, {"language", "fre"}, {"title", "Director"},
          {"default", true}, {"forced", true}}},
        {make_track(5, "audio", "aac", {{"default", 0}}, ""),
         {{"original_index", 5}, {"codec_name", "aac"}, {"language", "und"}, {"title", ""},
          {"default", false}, {"forced", false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Json(serialize_audio_track(c.track)), c.record);
}

// The language appears by name and the title in quotes only when there is one. The second case
// lists "forced" first, yet the line puts Default before Forced. The last has no flags and so no
// parentheses.
TEST(AudioTrackRecord, Lines) {
    const struct {
        MediaTrack track;
        std::string line;
    } cases[] = {
        {make_track(1, "audio", "aac", {{"default", 1}}, "fre"), "AAC - French (Default)"},
        {make_track(2, "audio", "ac3", {{"forced", 1}, {"default", 1}}, "und", "Director"),
         "AC3 - Undetermined - \"Director\" (Default, Forced)"},
        {make_track(3, "audio", "opus", {}, "swe"), "OPUS - swe"},
    };
    for (const auto& c : cases) EXPECT_EQ(audio_track_line(serialize_audio_track(c.track)), c.line);
}

// The preselected row is found in steps: the stream chosen earlier, then the default stream, then
// the first row. An empty list gives no row at all.
TEST(AudioTrackRecord, InitialChoice) {
    const MediaMetadata film = two_audio_film();
    std::vector<AudioTrackChoice> records;
    for (const auto& track : film.audio_tracks) records.push_back(serialize_audio_track(track));
    AudioTrackChoice gone;
    gone.original_index = 9;
    // Copied before the records are reversed, with the default flags cleared, to reach the last
    // fallback.
    std::vector<AudioTrackChoice> none_default = records;
    for (auto& record : none_default) record.is_default = false;

    EXPECT_EQ(initial_audio_track_row(records, serialize_audio_track(film.audio_tracks[1])), 1u);
    EXPECT_EQ(initial_audio_track_row(records, std::nullopt), 0u);
    // Reversed so that the default stream sits in row 1. In the original order it was also the
    // first row, and the two fallbacks could not be told apart.
    std::reverse(records.begin(), records.end());
    EXPECT_EQ(initial_audio_track_row(records, gone), 1u);  // the default stream
    EXPECT_EQ(initial_audio_track_row(none_default, gone), 0u);
    EXPECT_EQ(initial_audio_track_row({}, gone), std::nullopt);
}

// Position means the place among a file's audio tracks, not the stream number. The second track of
// the reference is stream 2 and matches stream 7 in the other file; a file with a single audio
// track has no second one and gives nothing.
TEST(AudioTrackRecord, SamePositionInOtherFiles) {
    const MediaMetadata reference = two_audio_film();
    MediaMetadata one_track("/videos/short.mkv");
    one_track.audio_tracks = {make_track(1, "audio", "mp3", {}, "eng")};
    MediaMetadata other_indices("/videos/other.mkv");
    other_indices.audio_tracks = {make_track(3, "audio", "opus", {}, "jpn"),
                                  make_track(7, "audio", "flac", {}, "kor", "Stereo")};

    const AudioTrackChoice second = serialize_audio_track(reference.audio_tracks[1]);
    EXPECT_EQ(audio_track_at_same_position(reference, second, one_track), std::nullopt);
    const auto matched = audio_track_at_same_position(reference, second, other_indices);
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->original_index, 7);
    EXPECT_EQ(matched->title, "Stereo");
    const auto first = audio_track_at_same_position(reference, serialize_audio_track(reference.audio_tracks[0]),
                                                    one_track);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->original_index, 1);
}

// Without a selection the action applies to the row the menu was opened on. Rows at or beyond the
// row count are dropped: with three rows, 5 goes from {0, 2, 5}, and menu row 4 leaves no target.
TEST(TrackActionTargets, SeveralRowsOrTheMenuRow) {
    const struct {
        int menu_row;
        std::vector<int> target_rows;
        size_t row_count;
        std::vector<int> targets;
    } cases[] = {
        {1, {1}, 3, {1}},
        {1, {}, 3, {1}},
        {0, {0, 2}, 3, {0, 2}},
        {0, {0, 2, 5}, 3, {0, 2}},  // a row removed since the menu opened
        {4, {4}, 3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(track_action_targets(c.menu_row, c.target_rows, c.row_count), c.targets) << c.menu_row;
}

TEST(AudioTrackRecord, OneChoiceAppliedToSeveralFilesByPosition) {
    // Two French audio tracks; the second is chosen and applied to a file with
    // one audio track and to one with three whose stream numbers differ.
    MediaMetadata reference("/videos/a.mkv");
    reference.audio_tracks = {make_track(1, "audio", "aac", {{"default", 1}}, "fre"),
                              make_track(2, "audio", "aac", {}, "fre", "VF")};
    MediaMetadata single("/videos/b.mkv");
    single.audio_tracks = {make_track(1, "audio", "aac", {}, "fre")};
    MediaMetadata triple("/videos/c.mkv");
    triple.audio_tracks = {make_track(4, "audio", "ac3", {}, "eng"), make_track(6, "audio", "dts", {}, "jpn"),
                           make_track(8, "audio", "aac", {}, "fre")};
    // The reference is placed in the middle so that its row, 1, differs from the first one.
    const std::vector<MediaMetadata> items{single, reference, triple};
    AudioTrackChoice chosen = serialize_audio_track(reference.audio_tracks[1]);

    // The arguments after the files are the menu's row, the target rows and the choice. Row 1 has
    // one audio track and no second, so it gets no record and is counted as unmatched.
    const auto both = assign_audio_track_by_position({reference, single}, 0, {0, 1}, chosen);
    ASSERT_EQ(both.records.size(), 1u);
    EXPECT_EQ(both.records[0].first, 0);
    EXPECT_EQ(both.records[0].second, chosen);
    EXPECT_EQ(both.unmatched, 1);
    EXPECT_EQ(audio_track_applied_status(1, both.unmatched),
              "Audio track applied to 1 files (1 without a matching track).");

    const auto all = assign_audio_track_by_position(items, 1, {0, 1, 2}, chosen);
    ASSERT_EQ(all.records.size(), 2u);
    EXPECT_EQ(all.records[0].first, 1);
    EXPECT_EQ(all.records[1].first, 2);
    // Position decides, not language: stream 6 is Japanese and second in its file, and the French
    // stream 8 is passed over.
    EXPECT_EQ(all.records[1].second.original_index, 6);
    EXPECT_EQ(all.records[1].second.language, "jpn");
    EXPECT_EQ(all.unmatched, 1);

    // The menu's own item takes the record as chosen, even from an older probe.
    chosen.title = "kept as chosen";
    // The changed title comes back instead of "VF", which shows that the record was passed on and
    // not built again from the item's own track.
    const auto alone = assign_audio_track_by_position(items, 1, {1}, chosen);
    ASSERT_EQ(alone.records.size(), 1u);
    EXPECT_EQ(alone.records[0].second.title, "kept as chosen");
}

// The part about files without a match appears only when their count is above zero.
TEST(TrackStatusTexts, Formats) {
    EXPECT_EQ(audio_track_applied_status(1, 1), "Audio track applied to 1 files (1 without a matching track).");
    EXPECT_EQ(audio_track_applied_status(3, 0), "Audio track applied to 3 files.");
    // This line uses the code in capitals, "FRE", where the list line shows "French". An
    // undetermined language and an empty title are left out, so the second case is just the codec.
    EXPECT_EQ(audio_track_selected_status(serialize_audio_track(make_track(2, "audio", "ac3", {}, "fre", "Director"))),
              "Audio extraction track selected: AC3 - FRE - \"Director\"");
    EXPECT_EQ(audio_track_selected_status(serialize_audio_track(make_track(1, "audio", "aac", {}, "und"))),
              "Audio extraction track selected: AAC");
    // The file name is used only when a single file was changed; with two, the count replaces it.
    EXPECT_EQ(track_settings_applied_status(2, "a.mkv"), "Track settings applied to 2 files.");
    EXPECT_EQ(track_settings_applied_status(1, "a.mkv"), "Track settings applied to a.mkv.");
}

}  // namespace
}  // namespace tovrelle
