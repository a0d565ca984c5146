// A "%" in a picture's name is an ordinary character: ffmpeg's image reader
// and writer would otherwise expand "img%d.png" to img1.png, describe and
// convert the wrong picture and overwrite an unrelated file.
#include <gtest/gtest.h>

#include "core/media/metadata_edit.h"
#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/media/probe.h"
#include "core/base/process.h"
#include "file_snapshot.h"
#include "test_media.h"

using namespace tovrelle;
namespace fs = std::filesystem;

namespace {

// Read with the system's ffprobe told to take the name literally.
int first_video_width(const fs::path& path) {
    // The csv=p=0 form leaves the bare width on the output, which atoi can read as it stands. A
    // failed run gives 0, a width none of the pictures here has, so it cannot pass for a match.
    const auto run = run_and_capture("ffprobe", {"-v", "error", "-pattern_type", "none", "-select_streams", "v:0",
                                                 "-show_entries", "stream=width", "-of", "csv=p=0", path.string()},
                                     std::chrono::seconds(30));
    return run.exit_code == 0 ? std::atoi(run.stdout_text.c_str()) : 0;
}

// img%d.png (32 wide) beside an unrelated img1.png (64 wide) and img1.jpg.
class PercentInPictureNames : public ::testing::Test {
protected:
    void SetUp() override {
        // These two are the decoys: an expanded "img%d" would land on img1. Their 64 by 48 size
        // differs from the real picture's 32 by 16, so a measured width tells which file was read.
        test::make_image(folder_ / "img1.png", 64, 48);
        test::make_image(folder_ / "img1.jpg", 64, 48);
        // Made under a plain name and then renamed, so the set-up does not depend on how an image
        // writer treats "%d".
        test::make_image(folder_ / "small.png", 32, 16);
        fs::rename(folder_ / "small.png", pattern_);
    }
    test::TempFolder folder_{"tovrelle_percent"};
    // Built from folder_, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    fs::path pattern_ = folder_ / "img%d.png";
};

TEST_F(PercentInPictureNames, TheProbeDescribesTheNamedFile) {
    const MediaMetadata item = FileProber().analyze(pattern_.string());
    EXPECT_TRUE(item.is_image);
    // The decoy img1.png would give 64 and 48 here.
    EXPECT_EQ(item.width, 32);
    EXPECT_EQ(item.height, 16);
}

TEST_F(PercentInPictureNames, ConversionReadsAndWritesExactlyTheNamedFiles) {
    const auto before = test::folder_checksums(folder_.path());
    const MediaMetadata item = FileProber().analyze(pattern_.string());
    for (const std::string format : {"jpeg", "png", "webp", "tiff", "bmp"}) {
        SCOPED_TRACE(format);
        ConversionOptions options;
        // Only the folder is given, so the task works out the file name from the source; that
        // derived name is what has to keep its "%d".
        options.output_dir = folder_ / "out";
        fs::create_directories(options.output_dir);
        ConversionTask task(item, format, test::job_settings(format), options);
        const fs::path output = task.output_path();
        EXPECT_EQ(output.stem(), "img%d");
        task.run();
        ASSERT_TRUE(fs::is_regular_file(output));
        EXPECT_EQ(first_video_width(output), 32);
    }
    // Nothing but the five named outputs was written.
    const auto after = test::folder_checksums(folder_.path());
    // A file that vanished fails here as well, since at() throws for a name that is not in the
    // second snapshot.
    for (const auto& [name, sum] : before) EXPECT_EQ(after.at(name), sum) << name;
    // The sum holds only if the snapshot descends into "out" and counts files, not folders: three
    // pictures before, eight files after.
    EXPECT_EQ(after.size(), before.size() + 5);
    // An empty folder would let the loop below pass without checking anything.
    EXPECT_EQ(fs::directory_iterator(folder_ / "out") == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(folder_ / "out")) {
        EXPECT_EQ(entry.path().stem(), "img%d");
    }
}

TEST_F(PercentInPictureNames, AChosenCoverIsTakenLiterally) {
    const auto song = folder_ / "song.flac";
    test::make_tone(song, 1.0);
    MediaMetadata item = FileProber().analyze(song.string());
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"cover", {{"action", "replace"}, {"path", pattern_.string()}}}});
    const auto before = test::folder_checksums(folder_.path());
    ConversionOptions options;
    options.output_path = folder_ / "song.mp3";
    ConversionTask task(item, "mp3", test::job_settings("mp3"), options);
    task.run();
    // The first video stream of the MP3 is its embedded cover, so 32 means the named picture was
    // used and 64 would mean img1.png.
    EXPECT_EQ(first_video_width(folder_ / "song.mp3"), 32);
    const auto after = test::folder_checksums(folder_.path());
    for (const auto& [name, sum] : before) EXPECT_EQ(after.at(name), sum) << name;
}

// The name becomes the last part of the test's name, so it must be unique and use only letters,
// digits and underscores. An empty probed_format stands for a file that was not probed.
struct LiteralInputCase {
    const char* name;
    std::string path;
    std::string probed_format;
    std::vector<std::string> expected;
};

class LiteralImageInput : public ::testing::TestWithParam<LiteralInputCase> {};

TEST_P(LiteralImageInput, OptionsOnlyForTheImageReader) {
    const auto& c = GetParam();
    EXPECT_EQ(literal_image_input_args(c.path, c.probed_format), c.expected);
}

// A known format decides alone: image2 gets the option whatever the name holds. Without one the
// name decides, and "-f image2" must come first to force the reader that understands the option.
// That takes a picture extension in either case, as ".JPG" shows, and a "%" in the file name
// itself; one in a folder's name does not count.
INSTANTIATE_TEST_SUITE_P(
    Table, LiteralImageInput,
    ::testing::Values(
        LiteralInputCase{"probed_image_reader", "/a/img%d.png", "image2", {"-pattern_type", "none"}},
        // The picture readers by content and the media readers refuse the option.
        LiteralInputCase{"probed_png_pipe", "/a/p.png", "png_pipe", {}},
        LiteralInputCase{"probed_mp3", "/a/100%.mp3", "mp3", {}},
        LiteralInputCase{"unprobed_pattern_picture", "/a/c%02d.JPG", "", {"-f", "image2", "-pattern_type", "none"}},
        LiteralInputCase{"unprobed_plain_picture", "/a/cover.jpg", "", {}},
        LiteralInputCase{"unprobed_percent_in_folder_only", "/a%d/cover.png", "", {}},
        LiteralInputCase{"unprobed_sound", "/a/s%d.wav", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
