// Loudness normalisation with the rate left as the source's: the filter works
// at 192 kHz, and the outputs must come back at the source's rate (or the
// nearest one the encoder takes), never at 192, 96 or 48 kHz by accident.
#include <gtest/gtest.h>

#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/media/probe.h"
#include "test_media.h"

using namespace tovrelle;
namespace fs = std::filesystem;

namespace {

// Reads back what a conversion really wrote: one rate for each audio stream in the ffprobe report,
// in the report's order. The tests compare the whole vector, so a missing, extra or swapped stream
// fails just as a wrong rate does.
std::vector<int> output_rates(const fs::path& path) {
    std::vector<int> rates;
    for (const auto& stream : test::report_streams(test::ffprobe_report(path), "audio")) {
        // ffprobe gives sample_rate as a JSON string such as "44100", so it is fetched as text and
        // parsed; asking the JSON value for an int would throw.
        rates.push_back(std::stoi(stream["sample_rate"].get<std::string>()));
    }
    return rates;
}

struct RateCase {
    std::string format;
    int source_rate;
    int expected_rate;
};

TEST(LoudnessNormalisation, KeepsTheSourceRateWithinWhatTheEncoderTakes) {
    test::TempFolder folder;
    const std::vector<RateCase> cases = {
        {"flac", 44100, 44100}, {"wav", 22050, 22050}, {"ogg", 44100, 44100}, {"aac", 44100, 44100},
        {"alac", 32000, 32000}, {"m4b", 22050, 22050}, {"mp3", 96000, 48000},
    };
    for (const auto& c : cases) {
        // Names the source file as well as the trace, e.g. "mp3_96000.wav", so cases sharing the
        // folder do not overwrite each other's input.
        const std::string name = c.format + "_" + std::to_string(c.source_rate);
        SCOPED_TRACE(name);
        const auto source = folder / (name + ".wav");
        test::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5:sample_rate=" + std::to_string(c.source_rate),
                          source.string()});
        const MediaMetadata item = FileProber().analyze(source.string());
        // Checks the premise first: if the generated tone had another rate, a matching output
        // would prove nothing. A failure here ends the whole test, not just this case.
        ASSERT_EQ(item.audio_tracks.at(0).sample_rate, c.source_rate);
        ConversionOptions options;
        options.output_dir = folder / "out";
        fs::create_directories(options.output_dir);
        ConversionTask task(item, c.format, test::job_settings(c.format, {{"audio_normalize_streaming", true}}), options);
        task.run();
        // The task was given a folder rather than a file name, so the path it settled on is asked
        // from the task itself.
        EXPECT_EQ(output_rates(task.output_path()), std::vector<int>{c.expected_rate});
    }
}

TEST(LoudnessNormalisation, EachMappedTrackOfAVideoKeepsItsOwnRate) {
    test::TempFolder folder;
    const auto source = folder / "film.mkv";
    test::make_video_with_tracks(source, 2.0);  // audio at 44100 and 22050 Hz
    const MediaMetadata item = FileProber().analyze(source.string());
    for (const std::string format : {"mkv", "mp4"}) {
        SCOPED_TRACE(format);
        ConversionOptions options;
        options.output_path = folder / ("out." + format);
        // The picture is copied: only the sound is in question here.
        ConversionTask task(item, format,
                            test::job_settings(format, {{"audio_normalize_streaming", true}, {"video_mode", "copy"}}),
                            options);
        task.run();
        // The order matters: 44100 then 22050, as in the source. The extra parentheses keep the
        // comma inside the braces from splitting the macro's arguments.
        EXPECT_EQ(output_rates(options.output_path), (std::vector<int>{44100, 22050}));
    }
}

TEST(LoudnessNormalisation, AChosenRateStillWins) {
    test::TempFolder folder;
    const auto source = folder / "tone.wav";
    test::make_tone(source, 1.0);
    const MediaMetadata item = FileProber().analyze(source.string());
    Json settings = test::job_settings("flac", {{"audio_normalize_streaming", true}});
    // Set on top of the normalisation settings, and as text. The output must then have 32000 Hz
    // whatever rate the tone was made at.
    settings["audio_sample_rate"] = "32000";
    ConversionOptions options;
    options.output_path = folder / "tone.flac";
    ConversionTask task(item, "flac", settings, options);
    task.run();
    EXPECT_EQ(output_rates(options.output_path), std::vector<int>{32000});
}

struct EncoderRateCase {
    std::string codec;
    int source;
    int expected;
};

// No file is converted here. A rate the encoder takes comes back unchanged; one between two steps
// goes up, so aac at 50000 gives 64000 although 48000 is closer; one above the top step comes down
// to it, as opus at 96000 gives 48000. A rate of 0 stays 0.
TEST(EncoderSampleRate, NearestRateTheEncoderTakes) {
    const std::vector<EncoderRateCase> cases = {
        {"opus", 44100, 48000}, {"opus", 16000, 16000}, {"opus", 96000, 48000}, {"mp3", 96000, 48000},
        {"mp3", 11025, 11025},  {"aac", 192000, 96000}, {"aac", 50000, 64000},  {"wma", 96000, 48000},
        {"flac", 192000, 192000}, {"ogg", 37800, 37800}, {"wav", 8000, 8000},   {"mp3", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoder_sample_rate(c.codec, c.source), c.expected) << c.codec << " " << c.source;
    }
}

}  // namespace
