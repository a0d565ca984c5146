/*
 * Tests how cue sheets are read, completed and stored. Text cases go through parse_cue_text and
 * are compared with records built by the Sheet and track helpers, so a case checks whole records
 * and not just the field it is about. Later groups give parsed sheets their track ends and hidden
 * track, build sheets from chapter JSON, load sheet files in many encodings, find the audio image
 * beside a sheet, and turn records into JSON and back. The file tests write real files into a
 * temporary folder, and two of them change process-wide state, the translation function and the
 * current directory, which they put back.
 */
#include "core/cue/cue.h"
#include "core/base/utf8_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "encoded_text.h"
#include "temp_folder.h"

namespace tovrelle {

// Failures print the whole record instead of its bytes.
void PrintTo(const CueSheet& sheet, std::ostream* out) { *out << Json(sheet).dump(); }
// GoogleTest finds PrintTo by argument-dependent lookup, so these two overloads must stay in the
// namespace of the record types. Inside the unnamed namespace below they would not be found, and
// failures would show raw bytes again.
void PrintTo(const CueTrack& track, std::ostream* out) { *out << Json(track).dump(); }

using tovrelle::test::encoded;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Tracks = std::vector<CueTrack>;

// Expected sheets, field by field.
class Sheet {
public:
    // Setters return the builder itself, so calls chain on a temporary Sheet. The temporary lives
    // until the end of the full expression, long enough for the final conversion to copy the
    // record out.
    Sheet& album(std::string value) { return set(sheet_.album, std::move(value)); }
    Sheet& album_performer(std::string value) {
        return set(sheet_.album_performer, std::move(value));
    }
    Sheet& genre(std::string value) { return set(sheet_.genre, std::move(value)); }
    Sheet& date(std::string value) { return set(sheet_.date, std::move(value)); }
    // A single FILE line: the reference is also the sheet's only file.
    Sheet& audio_ref(std::string value) {
        // The list takes a copy first, because the next line moves the value away. In the other
        // order files would hold a moved-from string.
        sheet_.files = {value};
        return set(sheet_.audio_ref, std::optional(std::move(value)));
    }
    // Sets the three fields that depend on each other: the list, the reference, which is the first
    // file, and multi_file, which is true from two files on. An empty list leaves audio_ref as it
    // was.
    Sheet& files(std::vector<std::string> value) {
        // Read the front before the vector is moved into the sheet in the return line.
        if (!value.empty()) sheet_.audio_ref = value.front();
        sheet_.multi_file = value.size() > 1;
        return set(sheet_.files, std::move(value));
    }
    Sheet& data_tracks(Tracks value) { return set(sheet_.data_tracks, std::move(value)); }
    // Line numbers count from 1 and include blank lines. The text is the line without its
    // indentation, so "  INDEX 01" on the fourth line is expected as 4 and "INDEX 01".
    Sheet& bad_index(int line, std::string text) {
        sheet_.bad_index_line = line;
        return set(sheet_.bad_index_text, std::move(text));
    }
    Sheet& tracks(Tracks value) { return set(sheet_.tracks, std::move(value)); }
    Sheet& multi_file(bool value) { return set(sheet_.multi_file, value); }
    // The implicit conversion lets a chain stand where a CueSheet field is initialised, as in
    // ParseCase. EXPECT_EQ deduces its argument types and does not convert, so chains used there
    // are wrapped in CueSheet(...).
    operator CueSheet() const { return sheet_; }

private:
    // Field and Value are deduced separately, so a plain value can be assigned to an optional
    // member as well as to one of its own type.
    template <typename Field, typename Value>
    Sheet& set(Field& field, Value value) {
        field = std::move(value);
        return *this;
    }
    CueSheet sheet_;
};

// Builds a track as the parser leaves it: no end yet and not hidden. Tests that need an end or the
// hidden flag set it afterwards.
CueTrack track(int number, long long start_ms, std::string title = "", std::string performer = "",
               int file_index = 0) {
    // The values are matched to the members of CueTrack by position, so a member added or moved
    // there must be followed here.
    return CueTrack{number, std::move(title), std::move(performer), start_ms, std::nullopt, file_index, false};
}

// Puts the file index first, so that lists for sheets of several files read as file, number,
// start. The performer stays empty.
CueTrack in_file(int file_index, int number, long long start_ms, std::string title = "") {
    return track(number, start_ms, std::move(title), "", file_index);
}

// ---- INDEX times ------------------------------------------------------------

struct IndexTimeCase {
    std::string word;
    std::optional<long long> expected_ms;  // empty: the sheet is unusable
};

// Each word becomes a test of its own, so one wrong conversion does not hide the others.
class IndexTime : public ::testing::TestWithParam<IndexTimeCase> {};

TEST_P(IndexTime, ReadsMinutesSecondsAndFrames) {
    // Both sides are optionals: a rejected word must give no value at all, which is different from
    // a time of 0 ms.
    EXPECT_EQ(_parse_index_time(GetParam().word), GetParam().expected_ms) << GetParam().word;
}

// A second has 75 frames, so a time is (minutes * 60 + seconds) * 1000 plus frames * 1000 / 75,
// rounded to the nearest millisecond. 03:15:37 has 195 whole seconds, which gives 195000 + 493.
// One frame is 13.3 ms and gives 13, two are 26.7 ms and give 27. Seconds stop at 59 and frames at
// 74, while minutes have no such limit but must fit the number type: the 20-digit word is refused.
// Signs and blanks inside a part are refused too.
INSTANTIATE_TEST_SUITE_P(
    Words, IndexTime,
    ::testing::Values(IndexTimeCase{"03:15:37", 195493},  // 37 frames = 493.3 ms
                      IndexTimeCase{"00:00:74", 987},     // 986.7 rounds up
                      IndexTimeCase{"00:00:01", 13}, IndexTimeCase{"00:00:02", 27},
                      IndexTimeCase{"120:00:00", 7200000},  // minutes beyond a CD's 99
                      IndexTimeCase{"00:59:74", 59987},
                      // Out of range or not minutes:seconds:frames of plain digits.
                      IndexTimeCase{"00:75:00", std::nullopt}, IndexTimeCase{"00:60:00", std::nullopt},
                      IndexTimeCase{"00:00:75", std::nullopt}, IndexTimeCase{"12:30", std::nullopt},
                      IndexTimeCase{"09:07:a", std::nullopt}, IndexTimeCase{"1", std::nullopt},
                      IndexTimeCase{"1:2:3:4", std::nullopt}, IndexTimeCase{"aa:00:00", std::nullopt},
                      IndexTimeCase{"", std::nullopt}, IndexTimeCase{"12:", std::nullopt},
                      IndexTimeCase{"00: 1:00", std::nullopt}, IndexTimeCase{"-01:00:00", std::nullopt},
                      IndexTimeCase{"+1:00:00", std::nullopt},
                      IndexTimeCase{"99999999999999999999:00:00", std::nullopt}));

// ---- parsing ----------------------------------------------------------------

struct ParseCase {
    std::string label;
    // Line ends are part of the case. The text with control characters is an s literal, because a
    // plain literal would end at its NUL byte when made into a std::string. It also splits "\x01"
    // from "bum", since b is a hex digit and would otherwise join the escape.
    std::string text;
    // Compared as a whole, so a field the case does not mention must keep its default. A stray
    // value in genre or data_tracks fails a case that is only about titles.
    CueSheet expected;
};

// Cases with several FILE lines fix which file a track lies in: the one current at its INDEX 01,
// or at its INDEX 00 if that is all it has. In the sheet where track 2 has INDEX 00 03:58:00 under
// 01.wav and INDEX 01 00:00:00 under 02.wav, it is expected at 0 ms in file 1, not at 238000 ms in
// file 0. A FILE line without tracks still counts as a file.
class ParseCueText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCueText, ReadsSheet) {
    EXPECT_EQ(parse_cue_text(GetParam().text), GetParam().expected) << GetParam().label;
}

// Track 02 has no PERFORMER, and the expected record leaves it empty instead of filling in the
// album's. Its start is taken from INDEX 01: 67 seconds and 32 frames, or 67000 + 426.7, rounded
// to 67427 ms.
const std::string TYPICAL_SHEET =
    "REM GENRE \"Progressive Rock\"\r\n"
    "REM DATE 1973\r\n"
    "REM DISCID 860B640B\r\n"
    "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
    "CATALOG 0724382975229\r\n"
    "PERFORMER \"Pink Floyd\"\r\n"
    "TITLE \"The Dark Side of the Moon\"\r\n"
    "FILE \"The Dark Side of the Moon.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"Speak to Me\"\r\n"
    "    PERFORMER \"Pink Floyd\"\r\n"
    "    ISRC GBN9Y1100088\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Breathe\"\r\n"
    "    FLAGS DCP\r\n"
    "    INDEX 00 01:05:60\r\n"
    "    INDEX 01 01:07:32\r\n";

// A TRACK line without a plain number takes its position among all TRACK lines, data tracks
// included: "TRACK -2" in second place becomes 2, and "TRACK CDG" in fourth place becomes data
// track 4. Of INDEX 00 and 01 the one read last gives the start, so 04:02:00 followed by 04:00:00
// gives 240000 ms. An unreadable time leaves the start as it was, 0 if none was set, and only the
// first such line is recorded. Quotes are removed only as an outer pair, so a lone quote stays as
// text.
INSTANTIATE_TEST_SUITE_P(
    Sheets, ParseCueText,
    ::testing::Values(
        ParseCase{
            "typical sheet, other commands ignored", TYPICAL_SHEET,
            Sheet()
                .album("The Dark Side of the Moon")
                .album_performer("Pink Floyd")
                .genre("Progressive Rock")
                .date("1973")
                .audio_ref("The Dark Side of the Moon.wav")
                .tracks({track(1, 0, "Speak to Me", "Pink Floyd"), track(2, 67427, "Breathe")})},
        ParseCase{"index 00 then 01 starts at 01",
                  "TRACK 01 AUDIO\nINDEX 00 04:00:00\nINDEX 01 04:02:00\n",
                  Sheet().tracks({track(1, 242000)})},
        ParseCase{"only index 00 starts at the pregap", "TRACK 01 AUDIO\nINDEX 00 04:00:00\n",
                  Sheet().tracks({track(1, 240000)})},
        ParseCase{"the later of 00 and 01 wins",
                  "TRACK 1 AUDIO\nINDEX 01 04:02:00\nINDEX 00 04:00:00\n",
                  Sheet().tracks({track(1, 240000)})},
        ParseCase{"index 02 and unreadable index numbers ignored",
                  "TRACK 1 AUDIO\nINDEX 01 00:10:00\nINDEX 02 00:20:00\nINDEX x1 00:30:00\n",
                  Sheet().tracks({track(1, 10000)})},
        ParseCase{"an index without its time names its line",
                  "TRACK 1 AUDIO\nINDEX 01 00:10:00\n\n  INDEX 01\n",
                  Sheet().tracks({track(1, 10000)}).bad_index(4, "INDEX 01")},
        ParseCase{"index before any track ignored", "INDEX 01 00:10:00\nTRACK 01 AUDIO\n",
                  Sheet().tracks({track(1, 0)})},
        ParseCase{"unreadable times name the first bad line",
                  "FILE a.wav WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\n"
                  "INDEX 01 09:07:a\r\nTRACK 03 AUDIO\r\n  INDEX 01 1\r\n",
                  Sheet()
                      .audio_ref("a.wav")
                      .tracks({track(1, 0), track(2, 0), track(3, 0)})
                      .bad_index(5, "INDEX 01 09:07:a")},
        ParseCase{"seconds and frames out of range", "TRACK 01 AUDIO\nINDEX 00 00:00:75\n",
                  Sheet().tracks({track(1, 0)}).bad_index(2, "INDEX 00 00:00:75")},
        ParseCase{"track without a number takes its position among every track line",
                  "TRACK 01 AUDIO\nTRACK 02 AUDIO\nTRACK AUDIO\nTRACK x1 AUDIO\n",
                  Sheet().tracks({track(1, 0), track(2, 0), track(3, 0), track(4, 0)})},
        ParseCase{"numbers neither sorted nor continued",
                  "TRACK 7 AUDIO\nINDEX 01 05:00:00\nTRACK -2 AUDIO\nINDEX 01 01:00:00\n",
                  Sheet().tracks({track(7, 300000), track(2, 60000)})},
        ParseCase{"title and performer before and after the first track",
                  "TITLE Album\nPERFORMER Band\nTRACK 01 AUDIO\nTITLE One\nPERFORMER Guest\n"
                  "TRACK 02 AUDIO\nTITLE Two\n",
                  Sheet().album("Album").album_performer("Band").tracks(
                      {track(1, 0, "One", "Guest"), track(2, 0, "Two")})},
        ParseCase{"commands in lower and mixed case",
                  "title \"Album\"\nPerformer Band\nfile album.flac flac\ntrack 01 audio\n"
                  "title \"One\"\nindex 01 00:01:00\n",
                  Sheet()
                      .album("Album")
                      .album_performer("Band")
                      .audio_ref("album.flac")
                      .tracks({track(1, 1000, "One")})},
        ParseCase{"rem genre and date, quoted and in lower case, later wins",
                  "REM GENRE Rock\nREM DATE \"1999\"\nTRACK 01 AUDIO\nrem genre Jazz\n",
                  Sheet().genre("Jazz").date("1999").tracks({track(1, 0)})},
        ParseCase{"rem date as a full date, value with blanks",
                  "REM DATE 1999-03-01\nREM GENRE   Hard   Rock\n",
                  Sheet().genre("Hard   Rock").date("1999-03-01")},
        ParseCase{"rem comment and rem genre without value ignored",
                  "REM GENRE Rock\nREM GENRE\nREM GENRE   \nREM COMMENT \"DATE 2001\"\n"
                  "REM REPLAYGAIN_ALBUM_GAIN -7.5 dB\nREM\n",
                  Sheet().genre("Rock")},
        ParseCase{"quoted file name with blanks and type", "FILE \"My Album (Live).wav\" WAVE\n",
                  Sheet().audio_ref("My Album (Live).wav")},
        ParseCase{"unquoted file name with blanks and type", "FILE My Album (Live).wav WAVE\n",
                  Sheet().audio_ref("My Album (Live).wav")},
        ParseCase{"unquoted file name in a single word", "FILE Album.flac\n",
                  Sheet().audio_ref("Album.flac")},
        ParseCase{"unclosed quote stays in the name", "FILE \"Album.wav WAVE\n",
                  Sheet().audio_ref("\"Album.wav")},
        ParseCase{"quoted name, type glued to the quote", "FILE  \"a b.ape\"WAVE\n",
                  Sheet().audio_ref("a b.ape")},
        ParseCase{
            "each track lies in the file of its index 01",
            "FILE \"Side A.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
            "INDEX 01 03:00:00\nFILE \"Side B.wav\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n"
            "TRACK 04 AUDIO\nINDEX 01 04:00:00\nFILE \"Notes.wav\" WAVE\n",
            Sheet()
                .files({"Side A.wav", "Side B.wav", "Notes.wav"})
                .tracks({in_file(0, 1, 0), in_file(0, 2, 180000), in_file(1, 3, 0), in_file(1, 4, 240000)})},
        ParseCase{
            "an index 00 in the previous file belongs to that file",
            "FILE 01.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:58:00\n"
            "FILE 02.wav WAVE\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 00 02:00:00\nINDEX 01 02:02:00\n",
            Sheet().files({"01.wav", "02.wav"}).tracks({in_file(0, 1, 0), in_file(1, 2, 0), in_file(1, 3, 122000)})},
        ParseCase{"a track with only an index 00 lies in that file",
                  "FILE 01.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:58:00\n"
                  "FILE 02.wav WAVE\n",
                  Sheet().files({"01.wav", "02.wav"}).tracks({in_file(0, 1, 0), in_file(0, 2, 238000)})},
        ParseCase{"data tracks are set aside with their numbers and starts",
                  "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nTITLE Data\nINDEX 01 00:00:00\n"
                  "TRACK 02 AUDIO\nTITLE Song\nINDEX 01 10:00:00\nTRACK 03 MODE2/2352\nINDEX 01 14:00:00\n"
                  "TRACK CDG\nTRACK 05 AUDIO\nINDEX 01 20:00:00\n",
                  Sheet()
                      .audio_ref("disc.bin")
                      .tracks({track(2, 600000, "Song"), track(5, 1200000)})
                      .data_tracks({track(1, 0, "Data"), track(3, 840000), track(4, 0)})},
        ParseCase{"control characters never reach a field",
                  ("TITLE \"Al\x01" "bum\x1B[2J\"\nPERFORMER \"Ba\x7Fnd\xC2\x85\"\n"
                              "REM GENRE \"Ro\x07ock\"\nFILE \"a\tb\x0B.wav\" WAVE\nTRACK 01 AUDIO\n"
                              "TITLE \"One\0Two\"\nINDEX 01 00:00:00\n"s),
                  Sheet()
                      .album("Album[2J")
                      .album_performer("Band")
                      .genre("Roock")
                      .audio_ref("ab.wav")
                      .tracks({track(1, 0, "OneTwo")})},
        ParseCase{"CR, LF and CR LF line ends, blank and indented lines",
                  "TITLE A\rPERFORMER B\r\n\r\n\t  \nTRACK 01 AUDIO\n\tTITLE C  \r",
                  Sheet().album("A").album_performer("B").tracks({track(1, 0, "C")})},
        ParseCase{"a command needs its blank", "TITLEX Album\nTRACK01 AUDIO\nFILEX a.wav\nTITLE\n",
                  CueSheet{}},
        ParseCase{"unquoting removes outer quotes only",
                  "TITLE \"a \"quoted\" word\"\nPERFORMER \"\nTRACK 1 AUDIO\nTITLE \"\"\n",
                  Sheet().album("a \"quoted\" word").album_performer("\"").tracks({track(1, 0)})},
        ParseCase{"UTF-8 text kept as is", "TITLE \"\xC3\x89t\xC3\xA9 \xE2\x80\x93 Live\"\n",
                  Sheet().album("\xC3\x89t\xC3\xA9 \xE2\x80\x93 Live")},
        ParseCase{"empty text", "", CueSheet{}}));

// ---- track ends ---------------------------------------------------------------

struct FinalizeCase {
    std::string label;
    // Start times in milliseconds, in list order. The test makes one track for each of them,
    // numbered from 1.
    std::vector<long long> starts;
    // Length of the whole audio. 0 stands for a length that is not known.
    long long total_ms;
    // One entry for each start, and empty where no end can be given.
    std::vector<std::optional<long long>> expected_ends;
};

class FinalizeTracks : public ::testing::TestWithParam<FinalizeCase> {};

// Each end is the start of the next track, and the last one is the total length. The test also
// holds the function to working in place and to leaving the starts alone.
TEST_P(FinalizeTracks, SetsEveryEnd) {
    Tracks tracks;
    for (long long start : GetParam().starts) {
        CueTrack item = track(static_cast<int>(tracks.size()) + 1, start);
        item.end_ms = 1;  // stale ends from an earlier call must all be replaced
        tracks.push_back(item);
    }
    // The result must be the caller's own vector and not a copy, so the addresses are compared.
    // The ends are then read from the original.
    Tracks& result = finalize_tracks(tracks, GetParam().total_ms);
    EXPECT_EQ(&result, &tracks);
    std::vector<std::optional<long long>> ends;
    for (const CueTrack& item : tracks) ends.push_back(item.end_ms);
    EXPECT_EQ(ends, GetParam().expected_ends) << GetParam().label;
    for (size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(tracks[i].start_ms, GetParam().starts[i]);
}

// The total serves as the last end only if it lies after the last start: with a last start of
// 400000, totals of 350000 and of 400000 both leave the end empty, since the track would have no
// length. Starts are not sorted or checked, so 300000 followed by 100000 gives the first track the
// end 100000.
INSTANTIATE_TEST_SUITE_P(
    Lists, FinalizeTracks,
    ::testing::Values(
        FinalizeCase{"known total", {0, 180000, 400000}, 600000, {180000, 400000, 600000}},
        FinalizeCase{"total not known", {0, 180000, 400000}, 0, {180000, 400000, std::nullopt}},
        FinalizeCase{
            "total before last start", {0, 180000, 400000}, 350000, {180000, 400000, std::nullopt}},
        FinalizeCase{"total at last start", {0, 400000}, 400000, {400000, std::nullopt}},
        FinalizeCase{"one track", {5000}, 90000, {90000}},
        FinalizeCase{
            "starts not increasing are taken as given", {300000, 100000}, 600000, {100000, 600000}},
        FinalizeCase{"no tracks", {}, 600000, {}}));

// ---- tracks over several files ---------------------------------------------------

struct SheetEndsCase {
    std::string label;
    std::string text;
    // One length for each FILE line, in the order of the sheet's files. 0 means not known, and the
    // last track of that file then gets no end.
    std::vector<long long> durations_ms;
    std::vector<std::optional<long long>> expected_ends;
    // True only where each file holds a single track that starts at its beginning, so that files
    // can be converted without cutting.
    bool whole_files;
};

class FinalizeCueSheet : public ::testing::TestWithParam<SheetEndsCase> {};

TEST_P(FinalizeCueSheet, EndsEachTrackInItsOwnFile) {
    // Real text is parsed here instead of building the records by hand, so the file indexes and
    // data tracks are those the parser really gives.
    CueSheet sheet = parse_cue_text(GetParam().text);
    finalize_cue_sheet(sheet, GetParam().durations_ms);
    std::vector<std::optional<long long>> ends;
    for (const CueTrack& item : sheet.tracks) ends.push_back(item.end_ms);
    EXPECT_EQ(ends, GetParam().expected_ends) << GetParam().label;
    EXPECT_EQ(cue_tracks_are_whole_files(sheet), GetParam().whole_files) << GetParam().label;
}

// The next start counts as an end only inside the same file. With two files of two tracks, track 2
// ends at 400000, the length of a.wav, and not at the 0 where track 3 starts in b.wav. A data
// track in the same file also ends the audio before it: track 2 stops at 05:00:00, or 300000 ms,
// although the file runs to 900000. A data track in another file changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Sheets, FinalizeCueSheet,
    ::testing::Values(
        SheetEndsCase{"one file, as before",
                      "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n",
                      {600000},
                      {180000, 600000},
                      false},
        SheetEndsCase{"two files of two tracks",
                      "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n"
                      "FILE b.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 01:00:00\n",
                      {400000, 0},
                      {180000, 400000, 60000, std::nullopt},
                      false},
        SheetEndsCase{"one track per file converts whole",
                      "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 04:00:00\n"
                      "FILE 2.wav WAVE\nINDEX 01 00:00:00\nFILE 3.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
                      {250000, 200000, 100000},
                      {250000, 200000, 100000},
                      true},
        SheetEndsCase{"audio stops where a data track starts",
                      "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n"
                      "TRACK 03 MODE1/2352\nINDEX 01 05:00:00\n",
                      {900000},
                      {180000, 300000},
                      false},
        SheetEndsCase{"a data track in another file does not cut",
                      "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n"
                      "FILE b.bin BINARY\nTRACK 03 MODE2/2352\nINDEX 01 00:00:00\n",
                      {400000, 50000},
                      {180000, 400000},
                      false}));

// The audio before the first track must be longer than 4000 ms to become a track. 00:04:00 is
// exactly 4000 and adds nothing, while one frame more makes 4013 and does. A data track at the
// start of the file takes up that stretch, so the twelve minutes before track 2 are not hidden
// audio. Files that each hold one track get none either, even with 30 seconds before the first
// index.
TEST(AddHiddenTrack, OnlyForLongAudioBeforeTheFirstAudioTrack) {
    const struct {
        const char* label;
        const char* text;
        bool expected;
    } cases[] = {
        {"two minutes", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 02:00:00\n", true},
        {"four seconds", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:04:00\n", false},
        {"just over four seconds", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:04:01\n", true},
        {"data before the audio", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 01 12:00:00\n", false},
        {"files converted whole", "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:30:00\n"
                                  "FILE 2.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n", false},
    };
    for (const auto& c : cases) {
        // Parsed anew for each case, because add_hidden_track changes the sheet it is given.
        CueSheet sheet = parse_cue_text(c.text);
        const size_t before = sheet.tracks.size();
        add_hidden_track(sheet);
        // The count is compared with the one before the call, so the cases without a hidden track
        // also show that no track was removed.
        EXPECT_EQ(sheet.tracks.size(), before + (c.expected ? 1 : 0)) << c.label;
        if (c.expected) {
            // The new track goes to the front with number 0, which leaves the numbers of the
            // existing tracks as they are.
            EXPECT_EQ(sheet.tracks[0].number, 0) << c.label;
            // The hidden track ends exactly where the old first track starts, 120000 ms in the
            // two-minute case, even though no track ends have been worked out for this sheet.
            EXPECT_EQ(sheet.tracks[0].end_ms, sheet.tracks[1].start_ms) << c.label;
            EXPECT_EQ(sheet.tracks[0].file_index, sheet.tracks[1].file_index) << c.label;
        }
    }
}

// ---- chapters ------------------------------------------------------------------

TEST(CuesheetFromChapters, TracksByPositionWithStartsAndTitles) {
    // Start times are seconds, given as numbers or as text with blanks around it or an exponent.
    // 412.3456 s is 412345.6 ms and rounds to 412346, and "+1e3" is 1000000 ms. Missing,
    // unreadable, not-a-number and far too large times become 0 instead of dropping the chapter. A
    // numeric title is kept as its text, "7", and a null one is empty.
    const Json chapters = Json::parse(R"([
        {"id": 0, "start_time": "0.000000", "tags": {"title": "Opening"}},
        {"id": 1, "start_time": 183.5},
        {"id": 2, "start_time": "  412.3456 ", "tags": {"language": "eng"}},
        {"id": 3, "start_time": "soon", "tags": {"title": 7}},
        {"id": 4, "tags": {"title": null}},
        {"id": 5, "start_time": "+1e3", "tags": {"title": "Late"}},
        {"id": 6, "start_time": "nan"},
        {"id": 7, "start_time": 1e300},
        "not a chapter"
    ])");
    const CueSheet sheet = cuesheet_from_chapters(chapters, "Book", "Reader");
    // Numbers follow the position in the list and not the ids, which start at 0 here. Even the
    // entry that is not an object keeps its place as track 9, so the tracks line up with the list.
    EXPECT_EQ(sheet, CueSheet(Sheet().album("Book").album_performer("Reader").tracks(
                         {track(1, 0, "Opening"), track(2, 183500), track(3, 412346),
                          track(4, 0, "7"), track(5, 0), track(6, 1000000, "Late"), track(7, 0),
                          track(8, 0), track(9, 0)})));
}

TEST(CuesheetFromChapters, NoChaptersGiveNoTracks) {
    // An empty list, null and an object all mean that there are no chapters. None of them may
    // throw, and with album and performer left out the whole sheet must equal a default one.
    for (const Json& chapters : {Json::array(), Json(nullptr), Json::object()}) {
        const CueSheet sheet = cuesheet_from_chapters(chapters);
        EXPECT_EQ(sheet, CueSheet{}) << chapters.dump();
    }
}

// ---- reading files ----------------------------------------------------------------

class TempFolder : public testing::TempFolder {
public:
    TempFolder() : testing::TempFolder("tovrelle-cue") {}
    // Returns the full path of the file it wrote. Missing parent folders are created first, so a
    // name such as "CD1/Album.wav" works directly. Without bytes it leaves an empty file, which is
    // enough where only the name matters.
    fs::path write(const std::string& name, const std::string& bytes = "") const {
        // The name is UTF-8. Built straight from the string, a path would be read in the native
        // narrow encoding, which on Windows need not be UTF-8, and the Cyrillic names would come
        // out wrong.
        const fs::path file = path() / utf8_to_path(name);
        fs::create_directories(file.parent_path());
        // Binary mode keeps CR LF pairs and encoded bytes exactly as given. The stream is a
        // temporary, so it is closed at the end of this line and the file is complete before its
        // path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

// Small sheets as rippers in each language write them.
const std::string RUSSIAN_SHEET =
    "REM GENRE \"Рок\"\r\nREM DATE 1988\r\nPERFORMER \"Кино\"\r\nTITLE \"Группа крови\"\r\n"
    "FILE \"Кино - Группа крови.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Группа крови\"\r\n"
    "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"Закрой за мной дверь, я ухожу\"\r\n"
    "    INDEX 01 04:46:00\r\n";
const std::string SIMPLIFIED_CHINESE_SHEET =
    "PERFORMER \"王菲\"\r\nTITLE \"天空\"\r\nFILE \"王菲 - 天空.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"天空\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"开到荼蘼\"\r\n"
    "    INDEX 01 04:20:00\r\n";
const std::string TRADITIONAL_CHINESE_SHEET =
    "PERFORMER \"張學友\"\r\nTITLE \"吻別\"\r\nFILE \"張學友 - 吻別.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"吻別\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"每天愛你多一些\"\r\n"
    "    INDEX 01 04:50:00\r\n";
const std::string JAPANESE_SHEET =
    "PERFORMER \"坂本龍一\"\r\nTITLE \"戦場のメリークリスマス\"\r\n"
    "FILE \"坂本龍一 - 戦場のメリークリスマス.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"メリークリスマス ミスター・ローレンス\"\r\n    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n    TITLE \"ライド・ライド・ライド\"\r\n    INDEX 01 04:41:00\r\n";
// Letters such as Č and ě exist in Windows-1250 but not in Windows-1252, so the fields come out
// right only if the loader tells the two code pages apart.
const std::string CZECH_SHEET =
    "PERFORMER \"Čechomor\"\r\nTITLE \"Proměny\"\r\nFILE \"Čechomor - Proměny.flac\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n    TITLE \"Mezi horami\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
    "    TITLE \"Žádný neví co jsou Domažlice\"\r\n    INDEX 01 04:20:00\r\n";
const std::string FRENCH_SHEET =
    "PERFORMER \"Françoise Hardy\"\r\nTITLE \"Été\"\r\nFILE \"Été.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"Tous les garçons et les filles\"\r\n    INDEX 01 00:00:00\r\n";
// These bytes are the same in UTF-8 and in the single-byte code pages, so nothing points to one
// encoding, and the result must not depend on the choice.
const std::string ASCII_SHEET =
    "PERFORMER \"Band\"\r\nTITLE \"Album\"\r\nFILE \"Album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n";

struct DecodingCase {
    std::string label;
    std::string sheet;    // UTF-8
    // Name of the target encoding, handed to encoded() together with the sheet.
    const char* charset;  // how the file is written
    // Raw bytes that are put in front unconverted. The UTF-16 sheets are tried with and without
    // them, so the byte order must also be found from the text alone.
    std::string mark;     // byte-order mark written first, if any
};

class LoadCueFileDecoding : public ::testing::TestWithParam<DecodingCase> {};

// Read alone, with no audio beside it: the bytes must decide.
TEST_P(LoadCueFileDecoding, ReadsEveryFieldAsWritten) {
    TempFolder folder;
    const DecodingCase& test = GetParam();
    const fs::path file = folder.write("album.cue", test.mark + encoded(test.sheet, test.charset));
    // The expected record is the same sheet parsed from its UTF-8 text, so the two sides can
    // differ only through the decoding. The parsing rules themselves are covered by the cases
    // further up.
    EXPECT_EQ(load_cue_file(file.string()), parse_cue_text(test.sheet)) << test.label;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadCueFileDecoding,
    ::testing::Values(DecodingCase{"Windows-1251", RUSSIAN_SHEET, "WINDOWS-1251", ""},
                      DecodingCase{"GBK", SIMPLIFIED_CHINESE_SHEET, "GBK", ""},
                      DecodingCase{"Big5", TRADITIONAL_CHINESE_SHEET, "BIG5", ""},
                      DecodingCase{"Shift-JIS", JAPANESE_SHEET, "SHIFT_JIS", ""},
                      DecodingCase{"Windows-1250", CZECH_SHEET, "WINDOWS-1250", ""},
                      DecodingCase{"Windows-1252", FRENCH_SHEET, "WINDOWS-1252", ""},
                      DecodingCase{"UTF-16 LE with mark", RUSSIAN_SHEET, "UTF-16LE", "\xFF\xFE"},
                      DecodingCase{"UTF-16 BE with mark", JAPANESE_SHEET, "UTF-16BE", "\xFE\xFF"},
                      DecodingCase{"UTF-16 LE without mark", SIMPLIFIED_CHINESE_SHEET, "UTF-16LE", ""},
                      DecodingCase{"UTF-16 BE without mark", CZECH_SHEET, "UTF-16BE", ""},
                      DecodingCase{"UTF-8 with mark", JAPANESE_SHEET, "UTF-8", "\xEF\xBB\xBF"},
                      DecodingCase{"UTF-8 without mark", RUSSIAN_SHEET, "UTF-8", ""},
                      DecodingCase{"pure ASCII", ASCII_SHEET, "ASCII", ""}));

// "Альбом" in Windows-1251 reads "Àëüáîì" in Windows-1252: both decode, and
// only the file beside the sheet says which the ripper meant.
struct PresentFileCase {
    // Created empty, so it can help only through its name.
    std::string present;   // the audio file in the sheet's folder
    std::string expected;  // the FILE reference read
};

class LoadCueFileByPresentFile : public ::testing::TestWithParam<PresentFileCase> {};

// The sheet's bytes are the same in each case and only the neighbouring file changes, so a
// different result can come only from looking into the folder.
TEST_P(LoadCueFileByPresentFile, TakesTheEncodingThatNamesIt) {
    TempFolder folder;
    // The neighbour must exist before the sheet is loaded, since the loader looks for it while it
    // chooses the encoding.
    folder.write(GetParam().present);
    const fs::path file = folder.write("album.cue", "FILE \"\xC0\xEB\xFC\xE1\xEE\xEC.flac\" WAVE\r\n"
                                                    "TRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n");
    EXPECT_EQ(load_cue_file(file.string()).audio_ref, GetParam().expected);
}

// In the last case only an .mp3 is present. Its stem settles the encoding, but the reference read
// still ends in .flac, because the folder helps to decode the text and does not replace what the
// sheet says.
INSTANTIATE_TEST_SUITE_P(Folders, LoadCueFileByPresentFile,
                         ::testing::Values(PresentFileCase{"Альбом.flac", "Альбом.flac"},
                                           PresentFileCase{"Àëüáîì.flac", "Àëüáîì.flac"},
                                           // A converted image counts too.
                                           PresentFileCase{"Àëüáîì.mp3", "Àëüáîì.flac"}));

struct OddBytesCase {
    std::string label;
    // Written unquoted after TITLE, exactly as these bytes.
    std::string title_bytes;
    std::string expected_title;  // UTF-8
};

class LoadCueFileOddBytes : public ::testing::TestWithParam<OddBytesCase> {};

// The sheet is a single TITLE line with no audio beside it, so the loader has next to nothing to
// go by and must still give valid UTF-8.
TEST_P(LoadCueFileOddBytes, GivesUtf8TextWithoutControlCharacters) {
    TempFolder folder;
    const fs::path file = folder.write("album.cue", "TITLE " + GetParam().title_bytes + "\r\n");
    EXPECT_EQ(load_cue_file(file.string()).album, GetParam().expected_title) << GetParam().label;
}

// In Windows-1252 the bytes 93 and 94 are curly quotes, 80 is the euro sign and 85 the ellipsis.
// Read as Latin-1 they would be C1 control characters and vanish from the title. "Caf" stands in a
// literal of its own because C is a hex digit and would be taken into the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LoadCueFileOddBytes,
    ::testing::Values(
        OddBytesCase{"single byte E9 is Windows-1252", "\xE9", "\xC3\xA9"},
        OddBytesCase{"Windows-1252 punctuation",
                     "\x93"
                     "Caf\xE9\x94 \x80 \x85",
                     "\xE2\x80\x9C"
                     "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC \xE2\x80\xA6"},
        // Bytes no code page defines would read as C1 controls: dropped.
        OddBytesCase{"byte 81 alone", "\x81", ""}));

TEST(LoadCueFile, DropsByteOrderMarkAndReadsWholeSheet) {
    TempFolder folder;
    const fs::path file = folder.write(
        "album.cue",
        "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"\r\nFILE \"album.flac\" WAVE\r\nTRACK 01 AUDIO\r\n"
        "INDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nINDEX 01 03:15:37\r\n");
    // A mark left in place would cost the album title, since the first line would no longer start
    // with TITLE. The title and the later lines are compared together to show that nothing after
    // the mark is lost.
    EXPECT_EQ(load_cue_file(file.string()), CueSheet(Sheet()
                                                         .album("Caf\xC3\xA9")
                                                         .audio_ref("album.flac")
                                                         .tracks({track(1, 0), track(2, 195493)})));
}

TEST(LoadCueFile, ByteOrderMarkBeforeFirstCommandDoesNotHideIt) {
    TempFolder folder;
    // Without the mark dropped, the first line would not start with "REM ".
    const fs::path file = folder.write("album.cue", "\xEF\xBB\xBFREM GENRE Rock\n");
    EXPECT_EQ(load_cue_file(file.string()).genre, "Rock");
}

// Covers both ways a read can fail: a path that does not exist, and a folder, which some systems
// let a program open but not read. A loader that checks only the opening would take the second for
// an empty sheet.
TEST(LoadCueFile, UnopenableOrUnreadableFileThrowsWithReason) {
    TempFolder folder;
    try {
        load_cue_file((folder.path() / "missing.cue").string());
        // Reached only if nothing was thrown. FAIL also leaves the test function, so the folder
        // check below does not run in that case.
        FAIL() << "a missing file must not read as an empty sheet";
    } catch (const CueReadError& error) {
        // Compared with std::errc and not with a number from the system, so the check holds on
        // each platform.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        // Expects the untranslated message, so no translation function may still be set from
        // another test.
        EXPECT_STREQ(error.what(), CUE_UNREADABLE_MESSAGE);
    }
    EXPECT_THROW(load_cue_file(folder.path().string()), CueReadError);
}

TEST(LoadCueFile, MessageIsTranslated) {
    // Sets the translation function for this test and clears it in the destructor, which runs on
    // each way out of the scope. Left in place, the "[fr] " prefix would also appear in the
    // messages that other tests compare.
    struct TranslationGuard {
        TranslationGuard() {
            set_translation_function([](const std::string& id) { return "[fr] " + id; });
        }
        ~TranslationGuard() { set_translation_function({}); }
    } guard;
    TempFolder folder;
    try {
        load_cue_file((folder.path() / "missing.cue").string());
        ADD_FAILURE() << "expected CueReadError";
    } catch (const TovrelleError& error) {
        // Caught through TovrelleError, so this also shows that callers who know only the general
        // error type get the translated text.
        EXPECT_EQ(std::string(error.what()), std::string("[fr] ") + CUE_UNREADABLE_MESSAGE);
    }
}

// ---- finding the audio image ------------------------------------------------------

struct ResolveCase {
    std::string label;
    std::vector<std::string> files;  // created empty; a trailing "/" makes a folder
    std::string cue_name;
    // Passed to the resolver separately. An empty optional means that the sheet names no file, and
    // an empty string is expected to act the same way.
    std::optional<std::string> audio_ref;
    std::string expected;  // relative to the folder; "" when nothing is found
};

class ResolveCueAudio : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveCueAudio, FindsImage) {
    TempFolder folder;
    for (const std::string& name : GetParam().files) {
        // Tells folders from files by the last character, so a case can offer a folder named like
        // an audio file, such as "Fake.flac/".
        if (name.ends_with('/'))
            fs::create_directories(folder.path() / name);
        else
            folder.write(name);
    }
    // The sheet lies in the searched folder too and must not be taken for audio. Its text names a
    // file x that no case creates, so the result has to come from the reference passed below.
    const fs::path cue = folder.write(GetParam().cue_name, "FILE x WAVE\n");
    // A case without a result must compare with an empty string. Joining the empty name to the
    // folder would give the folder's own path instead.
    const std::string expected =
        GetParam().expected.empty() ? "" : (folder.path() / GetParam().expected).string();
    EXPECT_EQ(resolve_cue_audio(cue.string(), GetParam().audio_ref), expected) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ResolveCueAudio,
    ::testing::Values(
        ResolveCase{"converted image found by the reference's stem",
                    {"Album.flac", "Bonus.mp3"},
                    "Sheet.cue",
                    "Album.wav",
                    "Album.flac"},
        ResolveCase{"existing reference wins over a converted copy",
                    {"Album.flac", "Album.wav"},
                    "Sheet.cue",
                    "Album.wav",
                    "Album.wav"},
        ResolveCase{"existing reference taken whatever its extension",
                    {"Album.bin", "Other.flac"},
                    "Sheet.cue",
                    "Album.bin",
                    "Album.bin"},
        ResolveCase{"reference into a subfolder",
                    {"CD1/Album.wav", "Other.flac"},
                    "Sheet.cue",
                    "CD1/Album.wav",
                    "CD1/Album.wav"},
        ResolveCase{"missing reference, image named like the sheet",
                    {"Disc.ape", "Other.mp3"},
                    "Disc.cue",
                    "missing.wav",
                    "Disc.ape"},
        ResolveCase{"missing reference, the only audio file",
                    {"Other.mp3"},
                    "Disc.cue",
                    "missing.wav",
                    "Other.mp3"},
        ResolveCase{"several audio files and no clue",
                    {"Other.mp3", "Extra.flac"},
                    "Disc.cue",
                    "missing.wav",
                    ""},
        ResolveCase{"stems compared without case",
                    {"ALBUM.FLAC", "Other.mp3"},
                    "Sheet.cue",
                    "album.wav",
                    "ALBUM.FLAC"},
        ResolveCase{"sheet stem compared without case",
                    {"disc.Opus", "Other.mp3"},
                    "DISC.cue",
                    std::nullopt,
                    "disc.Opus"},
        ResolveCase{"no reference, the only audio file",
                    {"Album.flac"},
                    "Sheet.cue",
                    std::nullopt,
                    "Album.flac"},
        ResolveCase{
            "empty reference counts as none", {"Album.flac"}, "Sheet.cue", "", "Album.flac"},
        ResolveCase{"other files are not audio images",
                    {"Album.flac", "cover.jpg", "log.txt", "Sheet.m3u"},
                    "Sheet.cue",
                    "gone.wav",
                    "Album.flac"},
        ResolveCase{"a file with the reference's stem but no audio extension",
                    {"Album.txt", "Other.mp3", "Extra.wv"},
                    "Sheet.cue",
                    "Album.wav",
                    ""},
        ResolveCase{"folders are not files",
                    {"Fake.flac/", "Real.mp3"},
                    "Sheet.cue",
                    "Fake.flac",
                    "Real.mp3"},
        ResolveCase{
            "subfolders are not searched", {"sub/Album.flac"}, "Sheet.cue", "Album.wav", ""},
        ResolveCase{"Windows separators in the reference",
                    {"Album.flac", "Other.mp3"},
                    "Sheet.cue",
                    "C:\\Rips\\Album.wav",
                    "Album.flac"},
        ResolveCase{"empty folder", {}, "Sheet.cue", "Album.wav", ""}));

TEST(ResolveCueAudioPaths, AbsoluteReferenceOutsideTheFolder) {
    TempFolder sheet_folder;
    TempFolder image_folder;
    const fs::path image = image_folder.write("Album.wav");
    const fs::path cue = sheet_folder.write("Sheet.cue");
    // The only audio file beside the sheet, and so what the search would return if the absolute
    // reference were not tried first.
    sheet_folder.write("Local.flac");
    EXPECT_EQ(resolve_cue_audio(cue.string(), image.string()), image.string());
}

// Both ways to a result are tried with a relative sheet path: a reference that exists, and a
// missing one that is found by its stem. Each must give a full path, which stays valid after the
// current directory changes.
TEST(ResolveCueAudioPaths, RelativeCuePathGivesAbsoluteResult) {
    TempFolder folder;
    folder.write("Sheet.cue");
    folder.write("Album.flac");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const std::string by_reference = resolve_cue_audio("Sheet.cue", "Album.flac");
    const std::string by_search = resolve_cue_audio("Sheet.cue", "Album.wav");
    // The current directory belongs to the whole process. It is restored before the checks and
    // before the folder goes out of scope, so later tests do not start inside a temporary folder.
    fs::current_path(previous);
    EXPECT_EQ(by_reference, (folder.path() / "Album.flac").string());
    EXPECT_EQ(by_search, (folder.path() / "Album.flac").string());
}

TEST(ResolveCueAudioPaths, FolderThatCannotBeListedHoldsNoAudio) {
    TempFolder folder;
    // The folder "gone" is never created, so listing it fails. That must give the same empty
    // result as a folder without audio, and not an exception.
    EXPECT_EQ(resolve_cue_audio((folder.path() / "gone" / "Sheet.cue").string(), "Album.wav"), "");
}

// The order of a directory listing is not specified, so the test cannot name the winner in
// advance. It lists the folder itself and expects the resolver to take the same first match.
TEST(ResolveCueAudioPaths, SameStemTwiceTakesTheFirstListed) {
    TempFolder folder;
    folder.write("Album.mp3");
    folder.write("Album.flac");
    // Written before the listing below, so that the folder does not change between the test's own
    // pass and the resolver's.
    const fs::path cue = folder.write("Sheet.cue");
    fs::path first_listed;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        // Compares the stem only, which passes over Sheet.cue and stops at whichever Album file
        // comes first.
        if (entry.path().stem() == "Album") {
            first_listed = entry.path();
            break;
        }
    }
    EXPECT_EQ(resolve_cue_audio(cue.string(), "Album.wav"), first_listed.string());
}

// ---- JSON records ------------------------------------------------------------------

TEST(CueJson, FieldNamesOrderAndNulls) {
    CueSheet sheet = Sheet().album("A").album_performer("B").genre("G").date("1999").tracks(
        {track(1, 0, "One", "P"), track(2, 1500)});
    // One track gets an end and the other keeps none, so the text shows both forms of end_ms, a
    // number and null.
    sheet.tracks[0].end_ms = 1500;
    // The whole text is compared, so a renamed, moved, added or omitted field fails here. Optional
    // values without content are written as null and not left out, as with audio_ref and the
    // second end_ms.
    EXPECT_EQ(Json(sheet).dump(),
              R"({"album":"A","album_performer":"B","genre":"G","date":"1999","audio_ref":null,)"
              R"("tracks":[{"number":1,"title":"One","performer":"P","start_ms":0,"end_ms":1500,)"
              R"("file_index":0,"hidden":false},)"
              R"({"number":2,"title":"","performer":"","start_ms":1500,"end_ms":null,"file_index":0,)"
              R"("hidden":false}],"multi_file":false,"files":[],"data_tracks":[],"bad_index_line":0,)"
              R"("bad_index_text":""})");
}

TEST(CueJson, RoundTripKeepsEveryField) {
    // Gives the fields values other than their defaults, since a field lost on the way would
    // otherwise come back as its default and go unnoticed. files() also turns multi_file on,
    // because it gets two names.
    CueSheet sheet = Sheet()
                         .album("Caf\xC3\xA9")
                         .album_performer("B")
                         .genre("G")
                         .date("1999-03-01")
                         .audio_ref("/music/a b.flac")
                         .files({"/music/a b.flac", "/music/c.wav"})
                         .tracks({track(3, 0, "One", "P"), in_file(1, 9, 7200000000LL)})
                         .data_tracks({track(4, 5000)})
                         .bad_index(7, "INDEX 01 1");
    // 7200000000 ms is 2000 hours, above the 2147483647 that a 32-bit integer can hold, so a
    // narrower type anywhere on the way would change it.
    sheet.tracks[0].end_ms = 7200000000LL;
    sheet.tracks[0].hidden = true;
    EXPECT_EQ(Json(sheet).get<CueSheet>(), sheet);
    // Goes through text as well, which adds what the direct conversion above does not touch:
    // escaping, non-ASCII letters and the parsing of numbers.
    EXPECT_EQ(Json::parse(Json(sheet).dump()).get<CueSheet>(), sheet);
}

// Bad values are dropped one by one and the rest of the record is kept. The number "2" is text and
// falls back to 0, while the start beside it, 1500.4, is read as 1500. 99999999999 does not fit an
// int, nor 18446744073709551615 a signed 64-bit value, so both become 0. The entry 7 is no object
// but still gives a default track, so the list keeps its length.
TEST(CueJson, DamagedRecordsKeepDefaults) {
    const Json damaged = Json::parse(R"({
        "album": 5, "genre": "Jazz", "audio_ref": 3, "multi_file": "yes",
        "tracks": [
            {"number": "2", "title": null, "start_ms": 1500.4, "end_ms": "x"},
            {"number": 99999999999, "start_ms": 18446744073709551615, "end_ms": 2000},
            7
        ]})");
    CueTrack second = track(0, 0);
    // The valid end survives although the number and the start of the same track were refused.
    second.end_ms = 2000;
    EXPECT_EQ(damaged.get<CueSheet>(),
              CueSheet(Sheet().genre("Jazz").tracks({track(0, 1500), second, track(0, 0)})));
    // Text in place of an object gives a default sheet instead of an exception.
    EXPECT_EQ(Json("not a sheet").get<CueSheet>(), CueSheet{});
}

}  // namespace
}  // namespace tovrelle
