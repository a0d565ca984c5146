// Rewriting tags and covers inside the user's own files: the audio must come
// out bit for bit, the file keep its permission bits, and every failure leave
// the source as it was with nothing left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "core/base/json.h"
#include "core/base/process.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/media/probe.h"
#include "core/media/metadata_edit.h"
#include "core/metadata/metadata_retag.h"
#include "platform/files.h"
#include "file_snapshot.h"
#include "sent_path.h"
#include "test_media.h"
#include "stand_in.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

// Lets the tests write their records as JSON, while the task takes the typed form.
MetadataOverrides overrides(const Json& json) { return metadata_overrides_from_json(json); }

// What a copy without re-encoding must keep: the checksum of the audio packets.
std::string audio_packets_md5(const fs::path& path) {
    // Only the audio streams are mapped, and they are copied rather than decoded, so the checksum
    // ignores tags and cover but changes if the audio is encoded again. The "-" sends it to
    // standard output.
    const auto result =
        run_and_capture("ffmpeg", {"-v", "error", "-i", path.string(), "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
    return result.stdout_text;
}

// Counts entries whose name begins with the prefix of the temporary files. Subfolders are not
// searched, so a test that uses several folders has to ask for each one.
size_t leftovers(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(RETAG_TEMPORARY_PREFIX, 0) == 0) ++count;
    return count;
}

class RetagTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = folder_.path() / "Song.mp3";
        test::make_tone_with_cover(source_, 1.0);
        // ffmpeg cannot write to the file it is reading, so the tagged copy gets a name of its own
        // and is then renamed over the source.
        test::run_ffmpeg({"-i", source_.string(), "-map", "0", "-c", "copy", "-metadata", "artist=Old Artist",
                          "-metadata", "comment=Old comment", "-metadata", "album=Kept Album",
                          (folder_.path() / "tagged.mp3").string()});
        fs::rename(folder_.path() / "tagged.mp3", source_);
        // The bits are set explicitly so that they do not depend on the umask. With the common
        // umask 022 a newly created file gets 0644, so a rewrite that loses the original mode
        // shows up against 0664.
        fs::permissions(source_, fs::perms(0664), fs::perm_options::replace);
    }
    // Probes again at every call, so the item describes the file as it is at that moment.
    MediaMetadata probed() const { return FileProber().analyze(source_.string()); }

    test::TempFolder folder_;
    fs::path source_;
};

TEST_F(RetagTest, RewritesTagsAndRemovesTheCoverKeepingAudioAndPermissionBits) {
    const std::string audio_before = audio_packets_md5(source_);
    // Without a cover to begin with, the check that it is gone would prove nothing.
    ASSERT_TRUE(probed().has_cover_art);

    // Three cases in one run: title is set, comment is cleared, and album and artist are not
    // mentioned and so have to stay.
    MetadataRetagTask task(probed(), overrides({{"tags", {{"title", "New Title"}, {"comment", ""}}},
                                                {"cover", {{"action", "remove"}}}}));
    task.run();

    const Json report = test::ffprobe_report(source_);
    const Json& tags = report["format"]["tags"];
    EXPECT_EQ(tags.value("title", ""), "New Title");
    EXPECT_FALSE(tags.contains("comment"));  // an empty value clears the tag
    EXPECT_EQ(tags.value("album", ""), "Kept Album");
    EXPECT_EQ(tags.value("artist", ""), "Old Artist");
    // ffprobe reports an embedded cover as a video stream, so an audio file without a cover has
    // none.
    EXPECT_TRUE(test::report_streams(report, "video").empty());
    EXPECT_EQ(audio_packets_md5(source_), audio_before);
#ifndef _WIN32  // Windows keeps no mode bits
    // The mask leaves only the permission bits to compare.
    EXPECT_EQ(fs::status(source_).permissions() & fs::perms::all, fs::perms(0664));
#endif
    EXPECT_EQ(leftovers(folder_.path()), 0u);
    // The command is recorded once ffmpeg is used; the tests in which it must not run rely on this
    // being empty.
    EXPECT_FALSE(task.last_command().empty());
}

TEST_F(RetagTest, ReplacesTheCoverWithThePictureMarkedAsAttached) {
    const auto picture = folder_.path() / "cover.png";
    test::make_image(picture, 32, 32);
    const std::string audio_before = audio_packets_md5(source_);

    MetadataRetagTask(probed(), overrides({{"cover", {{"action", "replace"}, {"path", picture.string()}}}})).run();

    const auto video = test::report_streams(test::ffprobe_report(source_), "video");
    // Exactly one: the new picture takes the place of the old cover instead of joining it.
    ASSERT_EQ(video.size(), 1u);
    // The picture is copied in without re-encoding, so it is still a png. The disposition marks it
    // as a cover and not as a film.
    EXPECT_EQ(video[0]["codec_name"], "png");
    EXPECT_EQ(video[0]["disposition"].value("attached_pic", 0), 1);
    EXPECT_EQ(audio_packets_md5(source_), audio_before);
}

TEST_F(RetagTest, NothingToApplyWritesNothing) {
    // The checksums span the whole folder, so a stray new file would be noticed as well as a
    // changed source.
    const auto before = test::folder_checksums(folder_.path());
    MetadataRetagTask task(probed(), overrides({{"cover", {{"action", "keep"}}}}));
    task.run();
    EXPECT_TRUE(task.last_command().empty());
    EXPECT_EQ(test::folder_checksums(folder_.path()), before);
}

TEST_F(RetagTest, FailuresLeaveTheSourceByteIdenticalAndNothingBeside) {
    const auto before = test::folder_checksums(folder_.path());
    // Probed once while the file exists; the second half reuses this item with another path.
    const MediaMetadata item = probed();

    // ffmpeg cannot read the new cover: it fails after the temporary file exists.
    MetadataRetagTask failing(item, overrides({{"tags", {{"title", "x"}}},
                                               {"cover", {{"action", "replace"},
                                                          {"path", (folder_.path() / "missing.png").string()}}}}));
    try {
        failing.run();
        FAIL() << "a missing cover picture must fail";
    } catch (const MetadataRetagError& error) {
        // Only the start of the message is compared, because the exit code and what follows can
        // differ between ffmpeg builds.
        EXPECT_EQ(std::string(error.what()).rfind("FFmpeg error (code ", 0), 0u) << error.what();
        // What ffmpeg printed stays available on the task after the exception.
        EXPECT_FALSE(failing.stderr_lines().empty());
    }
    EXPECT_EQ(test::folder_checksums(folder_.path()), before);
    EXPECT_EQ(leftovers(folder_.path()), 0u);

    MediaMetadata gone = item;
    // The item still carries valid probe data and only its path leads nowhere, so the run itself
    // has to notice that the file is missing.
    gone.full_path = (folder_.path() / "gone.mp3").string();
    try {
        MetadataRetagTask(gone, overrides({{"tags", {{"title", "x"}}}})).run();
        FAIL() << "a missing source must fail";
    } catch (const MetadataRetagError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::input_missing);
        EXPECT_NE(std::string(error.what()).find(gone.full_path), std::string::npos);
    }
    EXPECT_EQ(test::folder_checksums(folder_.path()), before);
}

// Mode bits that forbid writing into a folder: POSIX only.
#ifndef _WIN32
TEST_F(RetagTest, AFolderThatCannotBeWrittenFailsBeforeFfmpegRuns) {
    // Permission bits do not stop the superuser, so the run would succeed and the test would fail
    // for no good reason.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    const auto before = test::folder_checksums(folder_.path());
    // 0555 still allows listing the folder and reading the source, so the probe on the next line
    // works; only creating files in it is denied.
    fs::permissions(folder_.path(), fs::perms(0555), fs::perm_options::replace);
    MetadataRetagTask task(probed(), overrides({{"tags", {{"title", "x"}}}}));
    EXPECT_THROW(task.run(), MetadataRetagError);
    // Write access is given back before the remaining checks, so that the folder can be removed
    // afterwards. EXPECT_THROW does not end the test when it fails, so this line is reached either
    // way.
    fs::permissions(folder_.path(), fs::perms(0755), fs::perm_options::replace);
    EXPECT_TRUE(task.last_command().empty());
    EXPECT_EQ(test::folder_checksums(folder_.path()), before);
}
#endif

TEST_F(RetagTest, AConverterPastTheTimeLimitIsKilledAndItsFileRemoved) {
    set_tool_path_override(MediaTool::ffmpeg, test::write_stand_in(folder_.path() / "slow-ffmpeg", {"sleep 30"}));
    MetadataRetagTask task(probed(), overrides({{"tags", {{"title", "x"}}}}));
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    task.set_time_limit(std::chrono::milliseconds(300));
    const auto before = test::folder_checksums(folder_.path());
    try {
        task.run();
        FAIL() << "the run must time out";
    } catch (const MetadataRetagError& error) {
        // The message gives whole seconds, so the limit of 300 ms reads as 0.
        EXPECT_STREQ(error.what(), "FFmpeg re-tag timed out after 0 seconds");
    }
    EXPECT_EQ(test::folder_checksums(folder_.path()), before);
    EXPECT_EQ(leftovers(folder_.path()), 0u);
}

// What the user may do to a file while its tags are being written, after
// ffmpeg has read it.
struct Meanwhile {
    const char* name;
    // Runs on the test's own thread while the converter is held, with the path of the source file.
    std::function<void(const fs::path&)> act;
    const char* message;
};

// The messages are compared in full, because the user must be able to tell a changed file from a
// deleted one.
const char* const CHANGED = "The file changed while its tags were being written; it was left as it is.";
const char* const DELETED = "The file was deleted while its tags were being written; it was not brought back.";

void append_to(const fs::path& file, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the function returns.
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

TEST_F(RetagTest, AFileChangedOrDeletedWhileItsTagsAreWrittenIsLeftAsTheUserLeftIt) {
    const std::vector<Meanwhile> cases = {
        // An editor saving a new version beside, then renaming it over.
        {"replaced", [](const fs::path& file) {
             // A shorter tone at another pitch gives different content. The rename then puts a
             // different file under the same name, rather than changing the old one.
             test::make_tone(file.parent_path() / "new version.mp3", 0.5, 880);
             fs::rename(file.parent_path() / "new version.mp3", file);
         }, CHANGED},
        {"appended in place", [](const fs::path& file) { append_to(file, "appended by the user"); }, CHANGED},
        // Same size, same file: only the modification time tells.
        {"rewritten in place, same size", [](const fs::path& file) {
             // Opening for both reading and writing does not truncate the file. The four bytes
             // written from four before the end replace the last four, so the size stays the same.
             std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
             stream.seekp(-4, std::ios::end);
             stream.write("USER", 4);
         }, CHANGED},
        // A tag editor's "keep the file's date": same size, same modification time.
        {"rewritten in place, modification time put back", [](const fs::path& file) {
             const auto written = fs::last_write_time(file);
             {
                 // The inner block closes the stream before the time is put back. A write flushed
                 // later would set a new modification time and undo the disguise.
                 std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
                 stream.seekp(-4, std::ios::end);
                 stream.write("TAG!", 4);
             }
             // Size and modification time now both match the original, so the task has to
             // recognise the change by something else.
             fs::last_write_time(file, written);
         }, CHANGED},
        {"deleted", [](const fs::path& file) { fs::remove(file); }, DELETED},
    };
    const test::TempFolder tools("tovrelle_retag_tools");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once for the whole test, so each round repeats it to get a fresh
        // Song.mp3 after the previous round changed or deleted it.
        SetUp();
        const auto read_mark = tools / "read";
        const auto release = tools / "release";
        // Marks from the previous round must go: an old read mark would end the wait too early,
        // and an old release mark would not hold the converter back.
        fs::remove(read_mark);
        fs::remove(release);
        set_tool_path_override(MediaTool::ffmpeg, test::write_held_converter(tools / "held-ffmpeg", read_mark, release));
        MetadataRetagTask task(probed(), overrides({{"tags", {{"title", "Retagged"}}}}));
        set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
        // Maps file names to checksums. Taken after the probe and before the run, so it describes
        // the folder without a temporary file.
        const auto inputs_before = test::folder_sha256(folder_.path());

        // The async policy starts a thread right away; a deferred run would not begin until get(),
        // and the wait below would fail.
        auto running = std::async(std::launch::async, [&task] { task.run(); });
        ASSERT_TRUE(test::wait_for_file(read_mark)) << "ffmpeg never finished reading";
        // One more entry than before shows that the temporary file exists at the moment of the
        // user's change, so its later absence means it was cleaned up.
        EXPECT_EQ(test::folder_sha256(folder_.path()).size(), inputs_before.size() + 1) << "the temporary file";
        c.act(source_);
        // The expected end state is the starting folder with nothing but the user's own change
        // applied. It is read before the converter is released, so whatever the task does
        // afterwards counts as a difference.
        auto users_version = inputs_before;
        if (fs::exists(source_)) users_version["Song.mp3"] = test::sha256_of(source_);
        else users_version.erase("Song.mp3");
        // Guards the test itself: an action that changed nothing would make the final comparison
        // meaningless.
        ASSERT_NE(users_version, inputs_before);
        // Creating this file lets the converter finish, so it has to come after the user's change.
        std::ofstream(release).close();

        try {
            // get() rethrows on this thread what the task threw on its own.
            running.get();
            // FAIL would leave the whole test here; ADD_FAILURE records the error and lets the
            // folder checks and the remaining cases run.
            ADD_FAILURE() << "a file changed meanwhile must not be replaced";
        } catch (const MetadataRetagError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(test::folder_sha256(folder_.path()), users_version);
        EXPECT_EQ(leftovers(folder_.path()), 0u);
    }
}

#ifndef _WIN32  // MinGW's library makes no symbolic links
TEST_F(RetagTest, TagsLandInTheFileASymbolicLinkNamesAndTheLinkStaysALink) {
    const auto real_folder = folder_.path() / "real";
    fs::create_directory(real_folder);
    const auto real = real_folder / "Real Song.mp3";
    fs::rename(source_, real);
    // The relative target is resolved from the folder that holds the link, which is where "real"
    // lies.
    fs::create_symlink("real/Real Song.mp3", source_);
    const std::string audio_before = audio_packets_md5(real);
    const auto before = test::folder_sha256(folder_.path());

    MetadataRetagTask(probed(), overrides({{"tags", {{"title", "Through the link"}}}})).run();

    // symlink_status looks at the link itself instead of following it. Asserted, because
    // read_symlink on the next line throws if the path is no longer a link.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(source_))) << "the link was replaced by a file";
    EXPECT_EQ(fs::read_symlink(source_), "real/Real Song.mp3");
    EXPECT_EQ(test::ffprobe_report(real)["format"]["tags"].value("title", ""), "Through the link");
    EXPECT_EQ(test::ffprobe_report(real)["format"]["tags"].value("album", ""), "Kept Album");
    EXPECT_EQ(audio_packets_md5(real), audio_before);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0664));
    auto after = test::folder_sha256(folder_.path());
    // The linked file must differ, so it is taken out of both maps and the rest compared as a
    // whole; that also reveals anything added or removed.
    EXPECT_NE(after.at("real/Real Song.mp3"), before.at("real/Real Song.mp3"));
    after.erase("real/Real Song.mp3");
    auto expected = before;
    expected.erase("real/Real Song.mp3");
    EXPECT_EQ(after, expected) << "only the linked file changes";
    EXPECT_EQ(leftovers(folder_.path()), 0u);
    // The temporary file might be put beside the link or beside the real file, and the count does
    // not enter subfolders, so both folders are checked.
    EXPECT_EQ(leftovers(real_folder), 0u);
}
#endif

TEST_F(RetagTest, AHardLinkedFileKeepsItsIdentityAndItsTwinGetsTheTagsToo) {
    const auto twin_folder = folder_.path() / "elsewhere";
    fs::create_directory(twin_folder);
    const auto twin = twin_folder / "Twin.mp3";
    // Both names now refer to one file. Renaming a new file over one of them would split the pair
    // and leave the twin with the old tags.
    fs::create_hard_link(source_, twin);
    // Identifies the file behind the name, so it can be told apart from a new file put in the same
    // place.
    const auto identity_before = platform::file_identity_key(fs::absolute(source_));
    ASSERT_TRUE(identity_before);
    const std::string audio_before = audio_packets_md5(source_);
    const auto before = test::folder_sha256(folder_.path());

    MetadataRetagTask(probed(), overrides({{"tags", {{"title", "Both names"}}}})).run();

    EXPECT_EQ(platform::file_identity_key(fs::absolute(source_)), identity_before)
        << "the file was replaced by another one";
    // Still 2, so neither name was detached from the file.
    EXPECT_EQ(platform::hard_link_count(source_), 2u);
#ifndef _WIN32  // Windows keeps no mode bits
    EXPECT_EQ(fs::status(source_).permissions() & fs::perms::all, fs::perms(0664));
#endif
    // Read through the other name, which the task was not given.
    EXPECT_EQ(test::ffprobe_report(twin)["format"]["tags"].value("title", ""), "Both names");
    EXPECT_EQ(test::ffprobe_report(twin)["format"]["tags"].value("artist", ""), "Old Artist");
    EXPECT_EQ(audio_packets_md5(twin), audio_before);
    const auto after = test::folder_sha256(folder_.path());
    EXPECT_NE(after.at("Song.mp3"), before.at("Song.mp3"));
    // The key is built from a path so that it uses the platform's own separator. Equal checksums
    // show that both names give the same new content.
    EXPECT_EQ(after.at(path_to_utf8(fs::path("elsewhere") / "Twin.mp3")), after.at("Song.mp3"));
    EXPECT_EQ(after.size(), before.size()) << "no temporary or former copy is left";
    EXPECT_EQ(leftovers(folder_.path()), 0u);
}

// The container and has_video together decide whether a cover change is carried out, so both are
// set by hand instead of being probed.
struct CommandCase {
    const char* name;
    std::string container;
    bool has_video;
    Json record;
    std::vector<std::string> streams;  // between the input and -map_metadata
};

TEST(RetagCommand, CoverChangesOnlyWhereTheContainerKeepsOneAndNoRealVideoIsLost) {
    // For an mp3, "-map 0 -map -0:v" takes all streams but the old cover, and "-map 1:0" adds the
    // picture from the second input. The ogg case ignores the replace request and does not even
    // open the picture. In the mp4 with real video, "-0:v" would throw away the film itself, so
    // "remove" becomes a plain copy.
    const std::vector<CommandCase> cases = {
        {"mp3 replace", "mp3", false, {{"cover", {{"action", "replace"}, {"path", "/pics/c.png"}}}},
         {"-i", "/pics/c.png", "-map", "0", "-map", "-0:v", "-map", "1:0", "-c", "copy", "-disposition:v:0",
          "attached_pic", "-metadata:s:v:0", "title=Album cover"}},
        {"mp3 remove", "mp3", false, {{"cover", {{"action", "remove"}}}}, {"-map", "0", "-map", "-0:v", "-c", "copy"}},
        {"ogg replace is a plain copy", "ogg", false, {{"cover", {{"action", "replace"}, {"path", "/pics/c.png"}}}},
         {"-map", "0", "-c", "copy"}},
        {"mp4 video remove keeps the video", "mov,mp4,m4a,3gp,3g2,mj2", true, {{"cover", {{"action", "remove"}}}},
         {"-map", "0", "-c", "copy"}},
    };
    for (const auto& c : cases) {
        MediaMetadata item("/music/In.MP3");
        item.source_format_name = c.container;
        item.has_video = c.has_video;
        Json record = c.record;
        // The same title goes into each record, so all cases share the ending checked below and
        // differ only in their stream arguments.
        record["tags"] = {{"title", "T"}};
        // Only the command is built and nothing is run, so none of these paths has to exist.
        const auto command = MetadataRetagTask(item, overrides(record)).build_command("/music/tovrelle_retag_x.MP3");
        // The input paths are expected in the form in which they are handed to the process, hence
        // the helper.
        std::vector<std::string> expected = {"-y", "-i", testing::as_sent("/music/In.MP3")};
        const auto streams = testing::all_as_sent(c.streams);
        expected.insert(expected.end(), streams.begin(), streams.end());
        // Tags and chapters are copied from input 0, the music file, and not from a picture given
        // as input 1. The edited tags follow as separate arguments and override the copied ones.
        expected.insert(expected.end(), {"-map_metadata", "0", "-map_chapters", "0", "-metadata", "title=T",
                                         "/music/tovrelle_retag_x.MP3"});
        // The first element is the ffmpeg program, whose path depends on the machine, so the
        // comparison starts after it.
        EXPECT_EQ(std::vector<std::string>(command.begin() + 1, command.end()), expected) << c.name;
    }
}

}  // namespace
}  // namespace tovrelle
