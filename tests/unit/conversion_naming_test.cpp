/*
 * Checks how an input name, a target format and optional titles become an output path, and how
 * milliseconds become the time text for ffmpeg. Expected results are exact strings that build on
 * each other: the format picks the extension, and cleaned titles become folder and file names in
 * the cue track and segment paths. No conversion runs here. Only the folder test needs a real
 * directory, because the result depends on whether the folder exists.
 */
#include "core/convert/conversion_naming.h"

#include <gtest/gtest.h>

#include "core/base/i18n.h"
#include "test_media.h"

using namespace tovrelle;
namespace fs = std::filesystem;

namespace {

// Only the last extension is replaced, so "Concert.live.flac" keeps ".live". A name whose single
// dot comes first counts as having no extension: ".hidden" becomes ".hidden.ogg".
TEST(OutputNaming, ExtensionsAndFileNames) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // input, format, file name
        {"Concert.live.flac", "mp3", "Concert.live.mp3"},
        {"song.mp3", "aac", "song.m4a"},
        {"song.mp3", "alac", "song.m4a"},
        {"photo.png", "jpeg", "photo.jpg"},
        {"photo.png", "tiff", "photo.tif"},
        {"/music/a b/book.mp3", "m4b", "book.m4b"},
        {"clip.mkv", "mp4", "clip.mp4"},
        {"noext", "wav", "noext.wav"},
        {".hidden", "ogg", ".hidden.ogg"},
    };
    for (const auto& [input, format, expected] : cases) {
        EXPECT_EQ(build_output_filename(input, format), expected) << input << " -> " << format;
    }
    for (const std::string same : {"mp3", "m4b", "wav", "flac", "ogg", "wma", "mp4", "mkv", "png", "webp", "bmp"}) {
        EXPECT_EQ(get_output_extension(same), same);
    }
}

TEST(OutputNaming, CustomFolderAndRelativeFolderOnlyWhenTheFolderExists) {
    test::TempFolder out;
    const fs::path input = "/in/a.flac";
    // Only the custom folder itself has to exist; "sub/dir" is appended without having been
    // created.
    EXPECT_EQ(build_output_path(input, "mp3", out.path(), "sub/dir"), out.path() / "sub/dir" / "a.mp3");
    // A missing custom folder takes the relative part down with it, so the result lands beside the
    // input and not in "/in/sub/dir".
    EXPECT_EQ(build_output_path(input, "mp3", out.path() / "missing", "sub/dir"), fs::path("/in/a.mp3"));
    EXPECT_EQ(build_output_path(input, "mp3", {}, "sub/dir"), fs::path("/in/a.mp3"));
    EXPECT_EQ(build_output_path(input, "mp3", out.path()), out.path() / "a.mp3");
    EXPECT_EQ(resolve_output_dir("bare.flac"), fs::current_path());
}

// Each forbidden character becomes one underscore, spaces and dots are stripped from both ends,
// and a name left empty becomes "_".
TEST(OutputNaming, SanitizeFilename) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  ..name..  ", "name"}, {"???", "___"}, {" . ", "_"}, {"", "_"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"}, {"Q&A / end", "Q&A _ end"}, {"Live: Paris", "Live_ Paris"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(sanitize_filename(name), expected) << name;
}

TEST(OutputNaming, CueTrackPaths) {
    const fs::path image = "/music/album.flac";
    EXPECT_EQ(build_cue_track_output_path(image, "Live: Paris", 3, 12, "Intro?", "flac"),
              fs::path("/music/Live_ Paris/03 - Intro_.flac"));
    // The number has at least two digits and widens with the track count: track 3 is "03" of 12
    // but "003" of 120.
    EXPECT_EQ(build_cue_track_output_path(image, "Live: Paris", 3, 120, "Intro?", "flac"),
              fs::path("/music/Live_ Paris/003 - Intro_.flac"));
    EXPECT_EQ(build_cue_track_output_path(image, "Album X", 5, 9, "", "mp3"),
              fs::path("/music/Album X/05 - Track 5.mp3"));
    EXPECT_EQ(build_cue_track_output_path(image, "", 1, 2, "One", "aac"), fs::path("/music/Album/01 - One.m4a"));
    // The "Album" fallback applies to an empty title only; " .. " is not empty, so it is cleaned
    // to "_" instead.
    EXPECT_EQ(build_cue_track_output_path(image, " .. ", 1, 2, "One", "wav"), fs::path("/music/_/01 - One.wav"));
}

TEST(OutputNaming, SegmentPaths) {
    const fs::path input = "/talks/talk.wav";
    EXPECT_EQ(build_segment_output_path(input, 2, 3, "", "mp3"), fs::path("/talks/talk - part 02.mp3"));
    EXPECT_EQ(build_segment_output_path(input, 2, 3, "Q&A / end", "mp3"), fs::path("/talks/talk - Q&A _ end.mp3"));
    EXPECT_EQ(build_segment_output_path(input, 7, 150, "", "flac"), fs::path("/talks/talk - part 007.flac"));
}

TEST(OutputNaming, UntitledPartsUseTheInterfaceLanguage) {
    set_translation_function([](const std::string& id) {
        if (id == "Track {number}") return std::string("Piste {number}");
        if (id == "part {number}") return std::string("partie {number}");
        return id;
    });
    const auto track = build_cue_track_output_path("/m/a.flac", "A", 5, 9, "", "mp3");
    const auto part = build_segment_output_path("/m/talk.wav", 2, 3, "", "mp3");
    // Put back before the checks, since the other naming tests expect the untranslated "Track 5"
    // and "part 02".
    set_translation_function({});
    EXPECT_EQ(track.filename(), "05 - Piste 5.mp3");
    EXPECT_EQ(part.filename(), "talk - partie 02.mp3");
}

// Rounding to whole milliseconds comes before the split into fields, so 59999.6 carries over to
// "00:01:00.000". Negative times clamp to zero, and hours may grow past two digits.
TEST(OutputNaming, FfmpegTimeFormat) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "00:00:00.000"},          {3723004, "01:02:03.004"}, {59500, "00:00:59.500"},
        {-5, "00:00:00.000"},         {60000, "00:01:00.000"},   {185500, "00:03:05.500"},
        {360000000, "100:00:00.000"}, {59999.6, "00:01:00.000"},
    };
    for (const auto& [ms, expected] : cases) EXPECT_EQ(_format_ffmpeg_time(ms), expected) << ms;
}

}  // namespace
