#include "core/cue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace tovrelle {

// Failures print the whole record instead of its bytes.
void PrintTo(const CueSheet& sheet, std::ostream* out) { *out << Json(sheet).dump(); }
void PrintTo(const CueTrack& track, std::ostream* out) { *out << Json(track).dump(); }

namespace {

namespace fs = std::filesystem;
using Tracks = std::vector<CueTrack>;

// Expected sheets, field by field.
class Sheet {
public:
    Sheet& album(std::string value) { return set(sheet_.album, std::move(value)); }
    Sheet& album_performer(std::string value) {
        return set(sheet_.album_performer, std::move(value));
    }
    Sheet& genre(std::string value) { return set(sheet_.genre, std::move(value)); }
    Sheet& date(std::string value) { return set(sheet_.date, std::move(value)); }
    Sheet& audio_ref(std::string value) {
        return set(sheet_.audio_ref, std::optional(std::move(value)));
    }
    Sheet& tracks(Tracks value) { return set(sheet_.tracks, std::move(value)); }
    Sheet& multi_file(bool value) { return set(sheet_.multi_file, value); }
    operator CueSheet() const { return sheet_; }

private:
    template <typename Field, typename Value>
    Sheet& set(Field& field, Value value) {
        field = std::move(value);
        return *this;
    }
    CueSheet sheet_;
};

CueTrack track(int number, long long start_ms, std::string title = "", std::string performer = "") {
    return CueTrack{number, std::move(title), std::move(performer), start_ms, std::nullopt};
}

// ---- INDEX times ------------------------------------------------------------

struct IndexTimeCase {
    std::string word;
    long long expected_ms;
};

class IndexTime : public ::testing::TestWithParam<IndexTimeCase> {};

TEST_P(IndexTime, ReadsMinutesSecondsAndFrames) {
    EXPECT_EQ(_parse_index_time(GetParam().word), GetParam().expected_ms) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(
    Words, IndexTime,
    ::testing::Values(IndexTimeCase{"03:15:37", 195493},  // 37 frames = 493.3 ms
                      IndexTimeCase{"00:00:74", 987},     // 986.7 rounds up
                      IndexTimeCase{"00:00:01", 13}, IndexTimeCase{"00:00:02", 27},
                      IndexTimeCase{"12:30", 750000},       // no frames
                      IndexTimeCase{"120:00:00", 7200000},  // minutes beyond a CD's 99
                      IndexTimeCase{"00:75:75", 76000},     // no range test on seconds or frames
                      IndexTimeCase{"1:2:3:4", 0}, IndexTimeCase{"aa:00:00", 0},
                      IndexTimeCase{"12", 0}, IndexTimeCase{"", 0}, IndexTimeCase{"12:", 0},
                      IndexTimeCase{"00: 1:00", 0},
                      // Cue times are unsigned: a sign must not give a start before the file.
                      IndexTimeCase{"-01:00:00", 0},
                      // Beyond 64-bit arithmetic: unreadable, not a wrapped-around time.
                      IndexTimeCase{"99999999999999999999:00:00", 0}));

// ---- parsing ----------------------------------------------------------------

struct ParseCase {
    std::string label;
    std::string text;
    CueSheet expected;
};

class ParseCueText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCueText, ReadsSheet) {
    EXPECT_EQ(parse_cue_text(GetParam().text), GetParam().expected) << GetParam().label;
}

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
        ParseCase{"index 02, unreadable numbers and short lines ignored",
                  "TRACK 1 AUDIO\nINDEX 01 00:10:00\nINDEX 02 00:20:00\nINDEX x1 00:30:00\n"
                  "INDEX 01\n",
                  Sheet().tracks({track(1, 10000)})},
        ParseCase{"index before any track ignored", "INDEX 01 00:10:00\nTRACK 01 AUDIO\n",
                  Sheet().tracks({track(1, 0)})},
        ParseCase{"bad time reads as 0", "TRACK 01 AUDIO\nINDEX 01 aa:00:00\n",
                  Sheet().tracks({track(1, 0)})},
        ParseCase{"track without a number takes its position",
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
            "second file flags the sheet and keeps the first",
            "FILE \"Disc 1.wav\" WAVE\nTRACK 01 AUDIO\nFILE \"Disc 2.wav\" WAVE\n"
            "TRACK 02 AUDIO\nFILE \"Disc 3.wav\" WAVE\n",
            Sheet().audio_ref("Disc 1.wav").tracks({track(1, 0), track(2, 0)}).multi_file(true)},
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
    std::vector<long long> starts;
    long long total_ms;
    std::vector<std::optional<long long>> expected_ends;
};

class FinalizeTracks : public ::testing::TestWithParam<FinalizeCase> {};

TEST_P(FinalizeTracks, SetsEveryEnd) {
    Tracks tracks;
    for (long long start : GetParam().starts) {
        CueTrack item = track(static_cast<int>(tracks.size()) + 1, start);
        item.end_ms = 1;  // stale ends from an earlier call must all be replaced
        tracks.push_back(item);
    }
    Tracks& result = finalize_tracks(tracks, GetParam().total_ms);
    EXPECT_EQ(&result, &tracks);
    std::vector<std::optional<long long>> ends;
    for (const CueTrack& item : tracks) ends.push_back(item.end_ms);
    EXPECT_EQ(ends, GetParam().expected_ends) << GetParam().label;
    for (size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(tracks[i].start_ms, GetParam().starts[i]);
}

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

// ---- chapters ------------------------------------------------------------------

TEST(CuesheetFromChapters, TracksByPositionWithStartsAndTitles) {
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
    EXPECT_EQ(sheet, CueSheet(Sheet().album("Book").album_performer("Reader").tracks(
                         {track(1, 0, "Opening"), track(2, 183500), track(3, 412346),
                          track(4, 0, "7"), track(5, 0), track(6, 1000000, "Late"), track(7, 0),
                          track(8, 0), track(9, 0)})));
}

TEST(CuesheetFromChapters, NoChaptersGiveNoTracks) {
    for (const Json& chapters : {Json::array(), Json(nullptr), Json::object()}) {
        const CueSheet sheet = cuesheet_from_chapters(chapters);
        EXPECT_EQ(sheet, CueSheet{}) << chapters.dump();
    }
}

// ---- reading files ----------------------------------------------------------------

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = fs::temp_directory_path() /
                ("tovrelle-cue-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path write(const std::string& name, const std::string& bytes = "") const {
        const fs::path file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    fs::path path_;
};

struct DecodingCase {
    std::string label;
    std::string title_bytes;
    std::string expected_title;  // UTF-8
};

class LoadCueFileDecoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(LoadCueFileDecoding, GivesUtf8Text) {
    TempFolder folder;
    const fs::path file = folder.write("album.cue", "TITLE " + GetParam().title_bytes + "\r\n");
    EXPECT_EQ(load_cue_file(file.string()).album, GetParam().expected_title) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadCueFileDecoding,
    ::testing::Values(
        DecodingCase{"plain ASCII", "Album", "Album"},
        DecodingCase{"UTF-8", "\xC3\x89t\xC3\xA9 \xE2\x82\xAC", "\xC3\x89t\xC3\xA9 \xE2\x82\xAC"},
        DecodingCase{"single byte E9 is Windows-1252", "\xE9", "\xC3\xA9"},
        DecodingCase{"Windows-1252 punctuation",
                     "\x93"
                     "Caf\xE9\x94 \x80 \x85",
                     "\xE2\x80\x9C"
                     "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC \xE2\x80\xA6"},
        // 0x9D is undefined in Windows-1252, so the whole file is ISO-8859-1,
        // 0x93 included.
        DecodingCase{"undefined byte falls back to ISO-8859-1",
                     "\x93"
                     "Caf\xE9\x9D",
                     "\xC2\x93"
                     "Caf\xC3\xA9\xC2\x9D"},
        DecodingCase{"byte 81 alone", "\x81", "\xC2\x81"},
        // Overlong and surrogate forms are not UTF-8.
        DecodingCase{"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        DecodingCase{"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        DecodingCase{"truncated sequence at the end", "Caf\xC3", "Caf\xC3\x83"}));

TEST(LoadCueFile, DropsByteOrderMarkAndReadsWholeSheet) {
    TempFolder folder;
    const fs::path file = folder.write(
        "album.cue",
        "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"\r\nFILE \"album.flac\" WAVE\r\nTRACK 01 AUDIO\r\n"
        "INDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nINDEX 01 03:15:37\r\n");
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

TEST(LoadCueFile, UnopenableOrUnreadableFileThrowsWithReason) {
    TempFolder folder;
    try {
        load_cue_file((folder.path() / "missing.cue").string());
        FAIL() << "a missing file must not read as an empty sheet";
    } catch (const CueReadError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_STREQ(error.what(), CUE_UNREADABLE_MESSAGE);
    }
    EXPECT_THROW(load_cue_file(folder.path().string()), CueReadError);
}

TEST(LoadCueFile, MessageIsTranslated) {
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
        EXPECT_EQ(std::string(error.what()), std::string("[fr] ") + CUE_UNREADABLE_MESSAGE);
    }
}

// ---- finding the audio image ------------------------------------------------------

struct ResolveCase {
    std::string label;
    std::vector<std::string> files;  // created empty; a trailing "/" makes a folder
    std::string cue_name;
    std::optional<std::string> audio_ref;
    std::string expected;  // relative to the folder; "" when nothing is found
};

class ResolveCueAudio : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveCueAudio, FindsImage) {
    TempFolder folder;
    for (const std::string& name : GetParam().files) {
        if (name.ends_with('/'))
            fs::create_directories(folder.path() / name);
        else
            folder.write(name);
    }
    const fs::path cue = folder.write(GetParam().cue_name, "FILE x WAVE\n");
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
    sheet_folder.write("Local.flac");
    EXPECT_EQ(resolve_cue_audio(cue.string(), image.string()), image.string());
}

TEST(ResolveCueAudioPaths, RelativeCuePathGivesAbsoluteResult) {
    TempFolder folder;
    folder.write("Sheet.cue");
    folder.write("Album.flac");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const std::string by_reference = resolve_cue_audio("Sheet.cue", "Album.flac");
    const std::string by_search = resolve_cue_audio("Sheet.cue", "Album.wav");
    fs::current_path(previous);
    EXPECT_EQ(by_reference, (folder.path() / "Album.flac").string());
    EXPECT_EQ(by_search, (folder.path() / "Album.flac").string());
}

TEST(ResolveCueAudioPaths, FolderThatCannotBeListedHoldsNoAudio) {
    TempFolder folder;
    EXPECT_EQ(resolve_cue_audio((folder.path() / "gone" / "Sheet.cue").string(), "Album.wav"), "");
}

TEST(ResolveCueAudioPaths, SameStemTwiceTakesTheFirstListed) {
    TempFolder folder;
    folder.write("Album.mp3");
    folder.write("Album.flac");
    const fs::path cue = folder.write("Sheet.cue");
    fs::path first_listed;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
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
    sheet.tracks[0].end_ms = 1500;
    EXPECT_EQ(Json(sheet).dump(),
              R"({"album":"A","album_performer":"B","genre":"G","date":"1999","audio_ref":null,)"
              R"("tracks":[{"number":1,"title":"One","performer":"P","start_ms":0,"end_ms":1500},)"
              R"({"number":2,"title":"","performer":"","start_ms":1500,"end_ms":null}],)"
              R"("multi_file":false})");
}

TEST(CueJson, RoundTripKeepsEveryField) {
    CueSheet sheet = Sheet()
                         .album("Caf\xC3\xA9")
                         .album_performer("B")
                         .genre("G")
                         .date("1999-03-01")
                         .audio_ref("/music/a b.flac")
                         .tracks({track(3, 0, "One", "P"), track(9, 7200000000LL)})
                         .multi_file(true);
    sheet.tracks[0].end_ms = 7200000000LL;
    EXPECT_EQ(Json(sheet).get<CueSheet>(), sheet);
    EXPECT_EQ(Json::parse(Json(sheet).dump()).get<CueSheet>(), sheet);
}

TEST(CueJson, DamagedRecordsKeepDefaults) {
    const Json damaged = Json::parse(R"({
        "album": 5, "genre": "Jazz", "audio_ref": 3, "multi_file": "yes",
        "tracks": [
            {"number": "2", "title": null, "start_ms": 1500.4, "end_ms": "x"},
            {"number": 99999999999, "start_ms": 18446744073709551615, "end_ms": 2000},
            7
        ]})");
    CueTrack second = track(0, 0);
    second.end_ms = 2000;
    EXPECT_EQ(damaged.get<CueSheet>(),
              CueSheet(Sheet().genre("Jazz").tracks({track(0, 1500), second, track(0, 0)})));
    EXPECT_EQ(Json("not a sheet").get<CueSheet>(), CueSheet{});
}

}  // namespace
}  // namespace tovrelle
