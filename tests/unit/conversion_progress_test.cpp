/*
 * Checks the functions that turn a converter's text output into progress, a failure message and a
 * verdict on the output's length. A "time=" value is parsed to seconds and set against the
 * duration as a percentage. Other lines are kept in a bounded list, from which the failure text
 * takes a cause and the last details, leaving out the version banner. The cases work on fixed
 * strings and numbers, start no process and share no changing state, so their order does not
 * matter.
 */
#include "core/convert/conversion_progress.h"

#include <gtest/gtest.h>

using namespace tovrelle;

namespace {

TEST(ProgressParsing, ReadsTheTimeOfProgressLines) {
    // 00:01:23.45 is 60 + 23.45 = 83.45 s. An unusable "time=N/A" does not end the search: a valid
    // time later in the same line still counts.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"frame=  42 fps=0.0 q=28.0 size=256kB time=00:01:23.45 bitrate=25.3kbits/s speed=2x", 83.45},
        {"size=     512kB time=01:00:00.5 bitrate= 128.0kbits/s", 3600.5},
        {"time=00:00:30.00", 30.0},
        {"size=N/A time=N/A bitrate=N/A speed=N/A", std::nullopt},
        {"time=N/A then time=00:00:02.50", 2.5},
        {"time=00:00:30", std::nullopt},       // no fraction
        {"time=0:00:30.00", std::nullopt},     // one-digit hours
        {"time=100:00:00.00", std::nullopt},   // hours beyond two digits
        {"Duration: 00:02:00.00, start: 0.000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        const auto seconds = parse_progress_seconds(line);
        // Stops the test on a mismatch, so the dereference below is reached with a value on both
        // sides.
        ASSERT_EQ(seconds.has_value(), expected.has_value()) << line;
        if (expected) {
            EXPECT_NEAR(*seconds, *expected, 1e-9) << line;
        }
    }
}

// The fraction is cut off, not rounded: 59.9 of 120 is 49.9 percent and gives 49. A duration of
// zero gives 0 instead of a division by zero.
TEST(ProgressParsing, PercentIsWholeAndClamped) {
    EXPECT_EQ(progress_percent(30.0, 120.0), 25);
    EXPECT_EQ(progress_percent(150.0, 120.0), 100);
    EXPECT_EQ(progress_percent(59.9, 120.0), 49);
    EXPECT_EQ(progress_percent(10.0, 0.0), 0);
    EXPECT_EQ(progress_percent(-1.0, 10.0), 0);
}

TEST(DiagnosticLines, KeepsTheNewestTwoHundredTrimmedAndATailOfFifty) {
    DiagnosticLines lines;
    // 250 lines go in and the oldest 50 fall out, leaving 51 to 250. The tail holds 201 to 250,
    // joined by 49 line breaks with none at the end.
    for (int i = 1; i <= 250; ++i) lines.add("  line " + std::to_string(i) + "\t");
    const auto kept = lines.lines();
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front(), "line 51");
    EXPECT_EQ(kept.back(), "line 250");
    const std::string tail = lines.tail();
    EXPECT_EQ(tail.substr(0, 9), "line 201\n");
    EXPECT_EQ(tail.substr(tail.size() - 8), "line 250");
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 49);
    EXPECT_EQ(DiagnosticLines().tail(), "");
}

// What ffmpeg 5.1 printed when an audiobook's header met a full disk.
const std::vector<std::string> FULL_DISK_LINES = {
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers",
    "built with gcc 12 (Debian 12.2.0-14+deb12u1)",
    "configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened",
    "libavutil      57. 28.100 / 57. 28.100",
    "libavcodec     59. 37.100 / 59. 37.100",
    "libswresample   4.  7.100 /  4.  7.100",
    "Input #0, concat, from '/tmp/tovrelle_concat_x.txt':",
    "Stream #0:0: Audio: flac, 44100 Hz, mono, s16",
    "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device",
    "Error initializing output stream 0:0 --",
    "[aac @ 0x5635b5bfdfc0] Qavg: nan",
    "Conversion failed!",
};

TEST(FailureText, TheBannerIsNoCauseAndNoDetail) {
    for (const std::string line : {"ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers",
                                   "built with gcc 12 (Debian 12.2.0-14+deb12u1)", "configuration: --prefix=/usr",
                                   "libavutil      57. 28.100 / 57. 28.100", "  libpostproc    56.  6.100 / 56.  6.100"}) {
        EXPECT_TRUE(is_banner_line(line)) << line;
    }
    // Starting with "lib" is not enough to be banner text: the libraries' version lines have
    // number columns, while these are messages a user needs.
    for (const std::string line : {"libmp3lame: could not open", "Input #0, wav, from 'a.wav':", "library.mp3: No such file",
                                   "Error closing file o.mp3: No space left on device"}) {
        EXPECT_FALSE(is_banner_line(line)) << line;
    }
    EXPECT_EQ(last_meaningful_line({"ffmpeg version 5.1", "libavutil      57. 28.100 / 57. 28.100"}), "");
}

// Three lines follow the cause here, among them "Conversion failed!", and none says why, so they
// are passed over. The cause then appears twice: at the top and in its place among the details.
TEST(FailureText, TheCauseComesFirstThenTheHeadlineThenTheDetailsWithoutTheBanner) {
    EXPECT_EQ(last_meaningful_line(FULL_DISK_LINES),
              "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device");
    EXPECT_EQ(converter_failure_message("FFmpeg merge error (code 1):", FULL_DISK_LINES),
              "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device\n\n"
              "FFmpeg merge error (code 1):\n"
              "Input #0, concat, from '/tmp/tovrelle_concat_x.txt':\n"
              "Stream #0:0: Audio: flac, 44100 Hz, mono, s16\n"
              "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device\n"
              "Error initializing output stream 0:0 --\n"
              "[aac @ 0x5635b5bfdfc0] Qavg: nan\n"
              "Conversion failed!");
    // The program's own finding is the cause: it comes first, alone.
    EXPECT_EQ(converter_failure_message("The merged file is shorter.", {"ffmpeg version 5.1", "size=1kB time=00:00:01.00"},
                                        FailureCause::headline),
              "The merged file is shorter.\nsize=1kB time=00:00:01.00");
    EXPECT_EQ(converter_failure_message("FFmpeg error (code 1):", {}), "FFmpeg error (code 1):");
    // Details are the last fifty lines, as the tail always was.
    std::vector<std::string> many;
    for (int i = 1; i <= 80; ++i) many.push_back("line " + std::to_string(i));
    const std::string message = converter_failure_message("Headline", many);
    EXPECT_EQ(message.rfind("line 80\n\nHeadline\nline 31\n", 0), 0u) << message;
    EXPECT_EQ(message.find("line 30\n"), std::string::npos);
    EXPECT_NE(message.find("\nline 31\n"), std::string::npos);
}

TEST(FailureText, TheTemporaryNameGivesWayToTheUsersOwn) {
    std::vector<std::string> lines = {"Error closing file /m/.book.tovrelle-1-2.m4b: No space left on device",
                                      "unrelated"};
    // Edits the lines in place and swaps just the file name, so the folder in front of it stays.
    replace_file_name(lines, ".book.tovrelle-1-2.m4b", "book.m4b");
    EXPECT_EQ(lines[0], "Error closing file /m/book.m4b: No space left on device");
    EXPECT_EQ(lines[1], "unrelated");
}

// The tolerance is 0.7 s here, so the limit for 1200 s is 1199.3: 1199.29 is 0.71 s short and
// early, 1199.31 is 0.69 s short and accepted.
TEST(OutputLength, ShortByMoreThanTheToleranceEndsEarly) {
    EXPECT_DOUBLE_EQ(output_length_tolerance(2), 0.7);
    // 600 s of a 1,200 s merge: early.
    EXPECT_TRUE(output_ends_early(600.0, 1200.0, 2));
    EXPECT_TRUE(output_ends_early(1199.29, 1200.0, 2));
    EXPECT_FALSE(output_ends_early(1199.31, 1200.0, 2));
    // Longer is no fault (a copied cut starts at the key frame before).
    EXPECT_FALSE(output_ends_early(1203.0, 1200.0, 2));
    // Nothing to judge by.
    EXPECT_FALSE(output_ends_early(std::nullopt, 1200.0, 2));
    // With an expected length of zero there is nothing to fall short of.
    EXPECT_FALSE(output_ends_early(0.0, 0.0, 2));
}

}  // namespace
