// Nothing lost, nothing reported wrongly: batches and conversions under
// "overwrite", another spelling of an input, failed and stopped runs, full
// disks and read-only folders, missing or hanging length checks, and names
// made from tags. Data-safety cases compare every file's bytes before and
// after: only the file "overwrite" replaces on success may change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>

#include "batch_test_support.h"
#ifndef _WIN32
#include "scratch_mount.h"
#endif
#include "core/batch/batch_texts.h"
#include "core/convert/conversion_naming.h"
#include "core/convert/conversion_progress.h"
#include "core/convert/ffmpeg_helpers.h"
#include "stand_in.h"

using namespace tovrelle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

// Every file under `folder` (hidden ones included) with its bytes.
Snapshot snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder, so two snapshots are equal only when the same files
    // exist with the same bytes. Comparing whole maps therefore also catches a leftover temporary
    // file, not just a changed one.
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = test::read_bytes(entry.path());
    }
    return files;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make them comparable with
    // a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

MediaMetadata probed(const fs::path& path) { return FileProber().analyze(path.string()); }

ConversionOptions to(const fs::path& output_path) {
    ConversionOptions options;
    options.output_path = output_path;
    return options;
}

#ifndef _WIN32
using test::ScratchMount;
#endif

// Fixture for the cases that run real conversions or scripted converters. A test puts its media in
// folder_, optionally swaps the converter through use_converter, and runs either a single
// ConversionTask or a whole batch through run_batch.
class OutputSafety : public ::testing::Test {
protected:
    void TearDown() override {
        set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
        set_tool_path_override(MediaTool::ffprobe, std::nullopt);
    }
    void use_converter(const std::vector<std::string>& steps) {
        set_tool_path_override(MediaTool::ffmpeg, test::write_stand_in(tools_ / "ffmpeg", steps));
    }
    // Runs a whole batch and returns its jobs at the end.
    std::vector<BatchJob> run_batch(std::vector<MediaMetadata> items, const std::string& format,
                                    const std::string& policy, BatchCompletion* completion = nullptr) {
        // Declared before the manager on purpose: locals are destroyed in reverse order, so the
        // event log outlives the manager that calls into it.
        test::BatchEventLog events;
        BatchConversionManager manager(std::move(items), format, test::job_settings(format), {}, 2, policy, true,
                                       false, events.job_callback(), events.batch_callback(),
                                       events.complete_callback());
        manager.start();
        manager.wait();
        // Read after wait(), when the batch is over and its completion has been recorded.
        if (completion) *completion = events.completions().at(0);
        return manager.jobs();
    }

    test::TempFolder folder_{"tovrelle_output_safety"};
    test::TempFolder tools_{"tovrelle_output_safety_tools"};
};

// ---- item files are never outputs ----------------------------------------------------

TEST_F(OutputSafety, NoJobWritesOntoAnotherInputOfTheBatchUnderAnyPolicy) {
    for (const std::string policy : {OUTPUT_POLICY_OVERWRITE, OUTPUT_POLICY_RENAME, OUTPUT_POLICY_SKIP}) {
        SCOPED_TRACE(policy);
        // A fresh folder for each policy, since the outputs of one round would change which names
        // are free in the next.
        test::TempFolder work("tovrelle_batch_inputs");
        // The two inputs differ in length, so the duration of an output tells which of them it was
        // made from.
        test::make_tone(work / "a.flac", 2.0, 330);
        test::make_tone(work / "a.mp3", 1.0, 880);
        const Snapshot before = snapshot(work.path());
        // Converted to mp3, a.flac would be named a.mp3, which is the other input, so it moves on
        // to "a (1).mp3". For a.mp3 its own name is an input and "(1)" is claimed, which leaves "a
        // (2).mp3", or a skip under the skip policy.
        const auto jobs = run_batch({probed(work / "a.flac"), probed(work / "a.mp3")}, "mp3", policy);
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[0].output_path.filename(), "a (1).mp3");
        EXPECT_EQ(jobs[0].state, JobState::done);
        if (policy == OUTPUT_POLICY_SKIP) {
            // Its own name is an input, and "(1)" was claimed by the first job.
            EXPECT_EQ(jobs[1].state, JobState::skipped);
        } else {
            EXPECT_EQ(jobs[1].output_path.filename(), "a (2).mp3");
            EXPECT_EQ(jobs[1].state, JobState::done);
        }
        Snapshot after = snapshot(work.path());
        // Just the files that existed before are compared, as new outputs are expected. A deleted
        // input fails too: the map's operator[] yields an empty text for a missing name, which
        // differs from the old bytes.
        for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
        // Two seconds shows that "a (1).mp3" came from a.flac and not from the one-second a.mp3.
        EXPECT_NEAR(test::report_duration(test::ffprobe_report(work / "a (1).mp3")), 2.0, 0.2);
    }
}

TEST_F(OutputSafety, NoJobWritesOntoACueSheetsAudioImage) {
    // live.flac to wav would be named live.wav: the album's image, read by the cue jobs.
    test::make_tone(folder_ / "live.wav", 4.0, 330);
    test::make_tone(folder_ / "live.flac", 2.0, 880);
    test::write_text(folder_ / "live.cue", "FILE \"live.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                                           "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
                                           "    INDEX 01 00:02:00\n");
    const Snapshot before = snapshot(folder_.path());
    const auto jobs = run_batch({test::album_item(folder_ / "live.cue"), probed(folder_ / "live.flac")}, "wav",
                                OUTPUT_POLICY_OVERWRITE);
    // The sheet's two tracks come first and the flac last, so the flac's job is at index 2.
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[2].output_path.filename(), "live (1).wav");
    for (const auto& job : jobs) EXPECT_EQ(job.state, JobState::done) << job.outcome.message;
    Snapshot after = snapshot(folder_.path());
    // The image live.wav is among these files, although it was never an item of the batch itself:
    // it is known only through the cue sheet.
    for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
}

TEST_F(OutputSafety, NoJobWritesOntoTheSecondFileOfASheetOverSeveralFiles) {
    // side2.flac to wav would be named side2.wav: the file the sheet's last two tracks are cut from.
    test::make_tone(folder_ / "side1.wav", 4.0, 330);
    test::make_tone(folder_ / "side2.wav", 4.0, 440);
    test::make_tone(folder_ / "side2.flac", 2.0, 880);
    test::write_text(folder_ / "vinyl.cue",
                     "FILE \"side1.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"A1\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"A2\"\n    INDEX 01 00:02:00\n"
                     "FILE \"side2.wav\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"B1\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 04 AUDIO\n    TITLE \"B2\"\n    INDEX 01 00:02:00\n");
    const Snapshot before = snapshot(folder_.path());
    const auto jobs = run_batch({probed(folder_ / "vinyl.cue"), probed(folder_ / "side2.flac")}, "wav",
                                OUTPUT_POLICY_OVERWRITE);
    // Four tracks from the sheet plus the flac make five jobs, with the flac at index 4.
    // Protecting just the sheet's first file would let that job replace side2.wav while tracks 3
    // and 4 are still to be cut from it.
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[4].output_path.filename(), "side2 (1).wav");
    for (const auto& job : jobs) EXPECT_EQ(job.state, JobState::done) << job.outcome.message;
    Snapshot after = snapshot(folder_.path());
    for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
}

TEST_F(OutputSafety, AnotherSpellingOfTheInputIsRecognisedByFileIdentity) {
    test::make_tone(folder_ / "Song.MP3", 2.0);
#ifndef _WIN32
    // A hard link stands for what a case-insensitive disk, as Windows' are, does: two names, one file.
    fs::create_hard_link(folder_ / "Song.MP3", folder_ / "Song.mp3");
#endif
    const Snapshot before = snapshot(folder_.path());
    // The mp3 output of Song.MP3 would be Song.mp3, which is the input under another name.
    // Comparing the names as text would miss that, and "overwrite" would then replace the file
    // being read.
    const auto jobs = run_batch({probed(folder_ / "Song.MP3")}, "mp3", OUTPUT_POLICY_OVERWRITE);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].output_path.filename(), "Song (1).mp3");
    EXPECT_EQ(jobs[0].state, JobState::done) << jobs[0].outcome.message;
    Snapshot after = snapshot(folder_.path());
    EXPECT_EQ(after["Song.MP3"], before.at("Song.MP3"));
#ifndef _WIN32
    // Both names of the linked file must still hold the old bytes.
    EXPECT_EQ(after["Song.mp3"], before.at("Song.mp3"));
#endif
}

// ---- "overwrite" replaces only on success ---------------------------------------------

TEST_F(OutputSafety, OverwriteKeepsTheOldFileUntilTheNewOneIsCompleteAndKeepsItsMode) {
    // Eight seconds of input against two of old output: the duration at the end tells the new file
    // from the old one.
    test::make_tone(folder_ / "talk.wav", 8.0);
    test::make_tone(folder_ / "talk.mp3", 2.0, 880);  // the user's previous output
    // Read and write for the owner and read for the group, set explicitly so that the final check
    // does not depend on the umask of the machine.
    fs::permissions(folder_ / "talk.mp3", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    const Snapshot before = snapshot(folder_.path());
    struct Case {
        std::string name;
        std::vector<std::string> converter;
    };
    // Three ways to fail after output was written: death by a signal, a non-zero exit, and a
    // proper file that is too short, one second where the input has eight. The last one is caught
    // by its length, not by how the converter ended.
    const std::vector<Case> failing = {
        // Killed part-way, as by a crash at 32 %.
        {"killed", {"random-to-last 20000", "kill-self"}},
        {"error exit", {"random-to-last 20000", "stderr Broken pipe", "exit 1"}},
        {"short output", {"exec-ffmpeg -y -f lavfi -i sine=d=1 $last"}},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        use_converter(c.converter);
        ConversionTask task(probed(folder_ / "talk.wav"), "mp3", test::job_settings("mp3"), to(folder_ / "talk.mp3"));
        EXPECT_THROW(task.run(), ConversionError);
        EXPECT_FALSE(task.left_partial_output());
        // Compared after each case, so every failure starts from the same untouched files as the
        // first.
        EXPECT_EQ(snapshot(folder_.path()), before) << "no byte changed, no temporary file left";
    }
    // Back to the real converter, to show that the same task replaces the old file once it
    // succeeds.
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    ConversionTask task(probed(folder_ / "talk.wav"), "mp3", test::job_settings("mp3"), to(folder_ / "talk.mp3"));
    task.run();
    EXPECT_NEAR(test::report_duration(test::ffprobe_report(folder_ / "talk.mp3")), 8.0, 0.2);
#ifndef _WIN32  // Windows keeps no mode bits
    // Replacing the file by a newly written one would normally give it fresh default permissions,
    // so the old mode has to be carried over.
    EXPECT_EQ(fs::status(folder_ / "talk.mp3").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"talk.mp3", "talk.wav"}));
}

#ifndef _WIN32
TEST_F(OutputSafety, FullDiskUnderOverwriteLeavesThePreviousOutputWhole) {
    ScratchMount disk(folder_ / "disk", "1m");
    test::make_tone(folder_ / "talk.wav", 3.0);
    test::make_tone(disk.path() / "talk.mp3", 2.0, 880);
    // Filled only after the old output is in place, as there would be no room to write it
    // afterwards.
    disk.fill();
    const Snapshot before = snapshot(disk.path());
    ConversionTask task(probed(folder_ / "talk.wav"), "mp3", test::job_settings("mp3"), to(disk.path() / "talk.mp3"));
    try {
        task.run();
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below sees nothing but the converter's error.
        FAIL() << "a full disk reported as done";
    } catch (const ConversionError& e) {
        EXPECT_NE(e.reason().find("No space left on device"), std::string::npos) << e.reason();
        // The converter writes under a temporary name, which the user has never seen, so it must
        // not leak into the reason.
        EXPECT_EQ(e.reason().find(".tovrelle-"), std::string::npos) << "the user's name, not the temporary one";
    }
    // The old output is intact and no partial file takes up space on the full disk.
    EXPECT_EQ(snapshot(disk.path()), before);
}
#endif

// ---- failed runs remove what they wrote; missing or empty outputs are failures ---------

TEST_F(OutputSafety, AFailedRunRemovesTheOutputItCreatedAndLaterSkipBatchesDoNotKeepIt) {
    test::make_tone(folder_ / "in.wav", 8.0);
    use_converter({"random-to-last 20000", "exit 1"});
    // Under "skip" a leftover in.mp3 would count as an existing output. The failed run must
    // therefore remove its 20000 bytes, or the second batch would skip the file and the user would
    // keep a broken one.
    auto jobs = run_batch({probed(folder_ / "in.wav")}, "mp3", OUTPUT_POLICY_SKIP);
    EXPECT_EQ(jobs[0].state, JobState::error);
    EXPECT_FALSE(fs::exists(folder_ / "in.mp3"));
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    jobs = run_batch({probed(folder_ / "in.wav")}, "mp3", OUTPUT_POLICY_SKIP);
    EXPECT_EQ(jobs[0].state, JobState::done) << "not \"Skipped (Exists)\" for a corrupt leftover";
}

TEST_F(OutputSafety, AMissingOrEmptyOutputIsAFailureWhateverTheLength) {
    test::make_tone(folder_ / "short.wav", 2.0);
    struct Case {
        std::string name;
        std::vector<std::string> converter;
        std::string headline;
        std::string cause;  // ffmpeg's words, read before the headline
    };
    // An exit code of 0 is not proof of success. The first two cases leave no file or one of zero
    // bytes; the third leaves 5000 bytes, but its error output reports that closing the file
    // failed. The name in that message must be the user's out.mp3.
    const std::vector<Case> cases = {
        {"exit 0, nothing written", {"exit 0"}, "The converter wrote no output.", ""},
        {"exit 0, empty file", {"random-to-last 0", "exit 0"}, "The converter wrote no output.", ""},
        {"exit 0 after a write error",
         {"random-to-last 5000", "stderr-raw size=1kB time=00:00:00.50\\r",
          "stderr Error closing file $last: No space left on device", "exit 0"},
         "The converter could not write the whole output.",
         "Error closing file " + (folder_ / "out.mp3").string() + ": No space left on device\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_converter(c.converter);
        ConversionTask task(probed(folder_ / "short.wav"), "mp3", test::job_settings("mp3"), to(folder_ / "out.mp3"));
        try {
            task.run();
            // ADD_FAILURE lets the remaining cases run, where FAIL would end the test.
            ADD_FAILURE() << "reported as done";
        } catch (const ConversionError& e) {
            // For the third case the message opens with ffmpeg's line, a blank line and then the
            // headline; for the others it opens with the headline. Just this opening is compared,
            // so details may follow it.
            const std::string opening = c.cause + c.headline;
            EXPECT_EQ(std::string(e.what()).substr(0, opening.size()), opening);
        }
        EXPECT_FALSE(fs::exists(folder_ / "out.mp3"));
    }
}

#ifndef _WIN32
TEST_F(OutputSafety, ShortFileOnAFullDiskFailsWithTheConvertersReason) {
    // ffmpeg 5.1 exits 0 here: the trailer could not be written.
    ScratchMount disk(folder_ / "disk", "256k");
    test::make_tone(folder_ / "three.wav", 3.0);
    // The tone was made outside the mount, so the full disk hits the output alone and reading the
    // input still works.
    disk.fill();
    ConversionTask task(probed(folder_ / "three.wav"), "flac", test::job_settings("flac"),
                        to(disk.path() / "three.flac"));
    try {
        task.run();
        FAIL() << "reported as done";
    } catch (const ConversionError& e) {
        EXPECT_NE(e.reason().find("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(disk.path() / "three.flac"));
}
#endif

// ---- the length check ------------------------------------------------------------------

TEST_F(OutputSafety, ALengthCheckThatCannotRunDoesNotCondemnAGoodOutput) {
    test::make_tone(folder_ / "ten.wav", 10.0);
    // Probed while no override is set, so both tasks start from a complete item and just the check
    // after the conversion is disturbed.
    const MediaMetadata item = probed(folder_ / "ten.wav");
    // No ffprobe at all.
    set_tool_path_override(MediaTool::ffprobe, tools_ / "no-such-ffprobe");
    ConversionTask without(item, "mp3", test::job_settings("mp3"), to(folder_ / "a.mp3"));
    EXPECT_NO_THROW(without.run());
    // An ffprobe that hangs, and a stop while it does: the check ends at once
    // and the finished output stays, not offered as partial.
    const auto probing = tools_ / "probing";
    set_tool_path_override(MediaTool::ffprobe,
                           test::write_stand_in(tools_ / "ffprobe", {"touch " + test::step_path(probing), "hang"}));
    ConversionTask hanging(item, "mp3", test::job_settings("mp3"), to(folder_ / "b.mp3"));
    // The stop function turns true once the marker exists. The stop therefore falls into the
    // length check and not into the conversion, and run() must return normally instead of waiting
    // for the hanging tool.
    EXPECT_NO_THROW(hanging.run({}, [&] { return fs::exists(probing); }));
    EXPECT_FALSE(hanging.left_partial_output());
    EXPECT_NEAR(test::report_duration(test::ffprobe_report(folder_ / "b.mp3")), 10.0, 0.2);
}

// ---- stop: only files the stopped jobs began are offered -------------------------------

TEST_F(OutputSafety, StoppedOutputPathsNameOnlyFilesTheStoppedJobsBegan) {
    // With -re ffmpeg reads its input at playing speed, so a 30-second tone takes long enough to
    // be stopped in the middle.
    use_converter({"exec-ffmpeg -re"});
    for (const bool first_exists : {false, true}) {
        SCOPED_TRACE(first_exists ? "the running job replaces a file" : "the running job writes a new file");
        test::TempFolder work("tovrelle_stop_offer");
        std::vector<MediaMetadata> items;
        for (int i = 0; i < 3; ++i) {
            test::make_tone(work / ("t" + std::to_string(i) + ".wav"), 30.0);
            items.push_back(probed(work / ("t" + std::to_string(i) + ".wav")));
            // t1.mp3 and t2.mp3 exist in both rounds, t0.mp3 only in the second. Files that were
            // there before the batch must never be offered as something a stopped job left behind.
            if (i > 0 || first_exists) test::make_tone(work / ("t" + std::to_string(i) + ".mp3"), 1.0, 880);
        }
        const Snapshot before = snapshot(work.path());
        test::BatchEventLog events;
        BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), {}, 1, OUTPUT_POLICY_OVERWRITE, true,
                                       false, events.job_callback(), events.batch_callback(),
                                       events.complete_callback());
        manager.start();
        // Progress above zero means that the first job is really converting. Stopping on the
        // running state alone could come before any output was written, and t0.mp3 would then be
        // missing from the offer.
        ASSERT_TRUE(events.wait_until(
            [](const auto& all) {
                return std::any_of(all.begin(), all.end(), [](const auto& e) {
                    return e.kind == test::BatchEvent::Kind::job && e.job.state == JobState::running &&
                           e.job.progress > 0;
                });
            },
            60s));
        manager.stop();
        manager.wait();
        const BatchCompletion completion = events.completions().at(0);
        // The count covers the jobs that never began as well as the running one, while the paths
        // below cover just what was begun.
        EXPECT_EQ(completion.stopped, 3);
        // When t0.mp3 existed before, the stopped job leaves the old file in place, so there is
        // nothing partial to offer.
        const std::vector<std::filesystem::path> expected =
            first_exists ? std::vector<std::filesystem::path>{} : std::vector<std::filesystem::path>{work / "t0.mp3"};
        EXPECT_EQ(completion.stopped_output_paths, expected);
        Snapshot after = snapshot(work.path());
        // The partial t0.mp3 is the one permitted difference; with it taken out, the folder must
        // match the earlier snapshot in both rounds.
        if (!first_exists) after.erase("t0.mp3");
        EXPECT_EQ(after, before);
    }
}

// ---- names from tags --------------------------------------------------------------------

TEST(OutputNames, TextsFromTagsBecomeSafeNamesOfBoundedLength) {
    const std::string e_acute = "\xC3\xA9";
    std::string long_title;
    for (int i = 0; i < 150; ++i) long_title += e_acute;  // 300 bytes
    struct Case {
        std::string text;
        std::string name;
    };
    // A text with an embedded NUL needs its length given, or the string would end at "Intro": 5 +
    // 1 + 4 is 10. Reserved device names get an underscore before the first dot, whatever their
    // case, but COM10 and Console are not reserved. In the last row the 200-byte limit falls
    // inside a two-byte character, so the cut moves back to 1 + 2 * 99 = 199.
    const std::vector<Case> cases = {
        {std::string("Intro\0tail", 10), "Introtail"},
        {"Tab\there\r\nand\x1b[1m\x7f", "Tabhereand[1m"},
        {"CON", "CON_"},
        {"nul.live", "nul_.live"},
        {"com1", "com1_"},
        {"COM10", "COM10"},
        {"Console", "Console"},
        {"\x01\x02", "_"},
        {long_title, long_title.substr(0, 200)},
        {"a" + long_title, "a" + long_title.substr(0, 198)},  // 199 bytes: no half character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_filename(c.text), c.name);
    }
    // A track named from a long title, with a "(n)" rename, stays a legal name.
    const auto track = build_cue_track_output_path("/music/album.flac", long_title, 3, 12, long_title, "flac");
    EXPECT_LE(track.filename().string().size(), MAX_FILE_NAME_BYTES);
    EXPECT_LE(track.parent_path().filename().string().size(), MAX_NAME_PART_BYTES);
    const std::string stem(260, 'x');
    // The stem gives way, not the "(12)" or the extension. With one-byte characters the shortened
    // name fills the limit exactly.
    EXPECT_EQ(fitted_file_name(stem, " (12)", ".mp3").size(), MAX_FILE_NAME_BYTES);
    // The leading x shifts the two-byte characters by one, so a cut may have to stop a byte early;
    // hence an upper bound and not an exact size.
    const std::string accented = "x" + long_title;
    const std::string fitted = fitted_file_name(accented, " (1)", ".flac");
    EXPECT_LE(fitted.size(), MAX_FILE_NAME_BYTES);
    // The suffix " (1).flac" is 9 bytes long and must survive whole, or the renamed file could
    // collide or lose its type.
    EXPECT_EQ(fitted.substr(fitted.size() - 9), " (1).flac");
}

TEST_F(OutputSafety, CueTitlesWithControlCharactersAndLongTitlesSplitIntoRealFiles) {
    test::make_tone(folder_ / "album.wav", 4.0);
    std::string long_title(240, 'L');
    // The sheet is built by hand and attached to the item, as no album.cue is written to the
    // folder. That way the titles reach the naming code with their NUL characters intact.
    auto sheet = std::make_shared<CueSheet>();
    sheet->album = std::string("Live\0Cut", 8);
    sheet->audio_ref = (folder_ / "album.wav").string();
    // The two tracks meet at 2000, the middle of the four-second audio file.
    sheet->tracks = {{1, std::string("One\0.wav", 8), "", 0, 2000}, {2, long_title, "", 2000, 4000}};
    MediaMetadata item((folder_ / "album.cue").string());
    item.duration = 4.0;
    item.cue_sheet = sheet;
    const auto jobs = run_batch({item}, "mp3", OUTPUT_POLICY_RENAME);
    ASSERT_EQ(jobs.size(), 2u);
    const fs::path album = folder_ / "LiveCut";
    // The NUL disappears but the ".wav" inside the title stays as plain text, and the real
    // extension is added after it.
    EXPECT_EQ(jobs[0].output_path, album / "01 - One.wav.mp3");
    // The 200-byte limit applies to the title, before the number and the extension are added: 5 +
    // 200 + 4 makes a file name of 209 bytes.
    EXPECT_EQ(jobs[1].output_path, album / ("02 - " + long_title.substr(0, 200) + ".mp3"));
    for (const auto& job : jobs) {
        EXPECT_EQ(job.state, JobState::done) << job.outcome.message;
        EXPECT_EQ(test::ffprobe_report(job.output_path)["format"]["format_name"], "mp3");
    }
}

TEST_F(OutputSafety, TheReservationGivesUpAfterABoundedNumberOfNamesWithAnError) {
    test::make_tone(folder_ / "x.wav", 1.0);
    std::ofstream(folder_ / "x.mp3").close();
    // Together with x.mp3 these empty files take MAX_OUTPUT_NAME_CANDIDATES names: the plain one
    // and "(1)" up to the limit minus one.
    for (int n = 1; n < MAX_OUTPUT_NAME_CANDIDATES; ++n) {
        std::ofstream(folder_ / ("x (" + std::to_string(n) + ").mp3")).close();
    }
    // The batch is never started: output names are reserved when the manager is built, so the
    // error is already in its jobs.
    BatchConversionManager manager({probed(folder_ / "x.wav")}, "mp3", test::job_settings("mp3"), {}, 1,
                                   OUTPUT_POLICY_RENAME);
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, JobState::error);
    EXPECT_EQ(jobs[0].outcome.message, "No free name was found for the output file x.mp3.");
    // An empty path keeps later steps from taking one of the existing files for this job's output.
    EXPECT_TRUE(jobs[0].output_path.empty());
}

// ---- why it failed ----------------------------------------------------------------------

TEST(FailureReason, TheLastMeaningfulLineOfTheConvertersOutput) {
    struct Case {
        std::vector<std::string> lines;
        std::string reason;
    };
    // Progress lines, the closing size summary, repeat notices, "Conversion failed!" and empty
    // lines say nothing about the cause, so the last line besides these wins. A prefix with an
    // address, such as "[out#0/mp3 @ 0xabc] ", is cut off, while "[in]" has none and stays. When
    // nothing but such noise is left, the reason is empty.
    const std::vector<Case> cases = {
        {{"ffmpeg version 5.1", "[mp3 @ 0x55d0c0a1] av_interleaved_write_frame(): No space left on device",
          "Last message repeated 3 times", "Error writing trailer of o.mp3: No space left on device",
          "size=      64kB time=00:00:06.58 bitrate=  79.6kbits/s speed= 178x",
          "video:0kB audio:258kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown",
          "Error closing file o.mp3: No space left on device", "Conversion failed!", ""},
         "Error closing file o.mp3: No space left on device"},
        {{"Input #0", "[out#0/mp3 @ 0xabc] /ro/o.mp3: Read-only file system"}, "/ro/o.mp3: Read-only file system"},
        {{"[in] bracket stays"}, "[in] bracket stays"},
        {{"size=1kB time=00:00:01.00", "Conversion failed!"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(last_meaningful_line(c.lines), c.reason);
}

#ifndef _WIN32
TEST_F(OutputSafety, AReadOnlyFolderFailsWithTheConvertersReasonInTheJobAndTheEndMessage) {
    ScratchMount folder(folder_ / "ro", "1m");
    test::make_tone(folder.path() / "locked.wav", 1.0);
    test::make_tone(folder_ / "fine.wav", 1.0);
    // The input has to be written before this, as the folder takes no new files afterwards. Its
    // output would go beside it and so must fail, while fine.wav lies outside the mount and still
    // converts.
    folder.make_read_only();
    BatchCompletion completion;
    const auto jobs =
        run_batch({probed(folder.path() / "locked.wav"), probed(folder_ / "fine.wav")}, "mp3", OUTPUT_POLICY_RENAME,
                  &completion);
    ASSERT_EQ(jobs[0].state, JobState::error);
    EXPECT_NE(jobs[0].outcome.reason.find("Read-only file system"), std::string::npos) << jobs[0].outcome.message;
    EXPECT_NE(jobs[0].outcome.message.find("Read-only file system"), std::string::npos);
    ASSERT_EQ(completion.failures.size(), 1u);
    const std::string message = format_batch_completion_message(completion);
    // The end message names the failed file without its folder and repeats the reason held by the
    // job.
    EXPECT_EQ(message, "Batch completed.\n\nDone: 1\nSkipped: 0\nErrors: 1\n\nlocked.wav: " + jobs[0].outcome.reason);
    // The row of the job list is built from the same reason, so list and end message agree.
    JobUpdate row;
    row.state = JobState::error;
    row.outcome.reason = jobs[0].outcome.reason;
    EXPECT_EQ(format_batch_job_status(row), "Error: " + jobs[0].outcome.reason);
}
#endif

TEST(FailureReason, TheEndMessageNamesTenFilesThenCountsTheRest) {
    BatchCompletion completion;
    completion.error = 12;
    for (int i = 1; i <= 12; ++i) {
        // Inputs have full paths, while the expected text holds just the file names.
        BatchFailure failure;
        failure.input_path = "/music/f" + std::to_string(i) + ".wav";
        failure.error_reason = "reason " + std::to_string(i);
        completion.failures.push_back(failure);
    }
    std::string expected = "Batch completed.\n\nDone: 0\nSkipped: 0\nErrors: 12\n";
    // Ten of the twelve failures are written out in order; the other two become the closing count.
    // The numbers 11 and 12 must not appear as files.
    for (int i = 1; i <= 10; ++i) expected += "\nf" + std::to_string(i) + ".wav: reason " + std::to_string(i);
    expected += "\n...and 2 more";
    EXPECT_EQ(format_batch_completion_message(completion), expected);
}

}  // namespace
