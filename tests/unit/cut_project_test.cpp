// The cut-project file: its exact layout, an atomic save, and the files it
// refuses without touching the editor's plan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/base/utf8_path.h"
#include "core/edit/cut_project.h"
#include "core/edit/segment_plan_history.h"
#include "temp_folder.h"
#ifndef _WIN32
#include "scratch_mount.h"
#endif
#include "file_bytes.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using tovrelle::testing::read_file_bytes;
using tovrelle::testing::write_file_bytes;

// Three back-to-back 30-second segments that cover 0 to 90000 ms without a gap, with the middle
// one dropped. Each call builds a new value, so the tests use it both as the plan to save and as
// the untouched reference to compare against.
SegmentPlan sample_plan() {
    return SegmentPlan{90000, {{0, 30000, true, "Épisode"}, {30000, 60000, false, ""}, {60000, 90000, true, ""}}};
}

TEST(CutProjectFile, ExactLayoutTwoSpacesAndUnescapedText) {
    const testing::TempFolder folder("tovrelle_cut_project");
    const fs::path project = folder / "show.tovrellecut";
    // The media file is never created here, so the save has to work from its path alone. The name
    // goes through utf8_to_path because a narrow string given straight to a path is read in the
    // local code page on Windows.
    const fs::path source = folder.path() / utf8_to_path("Émission du soir.mp3");
    save_cut_project(project, source, 90000, sample_plan());
    std::string source_text;  // JSON doubles the backslashes of a Windows path
    for (const char c : path_to_utf8(source)) source_text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string expected = "{\n"
                                 "  \"app\": \"tovrelle-cut\",\n"
                                 "  \"version\": 1,\n"
                                 "  \"source\": \"" + source_text + "\",\n"
                                 "  \"source_name\": \"Émission du soir.mp3\",\n"
                                 "  \"duration_ms\": 90000,\n"
                                 "  \"plan\": {\n"
                                 "    \"duration_ms\": 90000,\n"
                                 "    \"segments\": [\n"
                                 "      {\n"
                                 "        \"start_ms\": 0,\n"
                                 "        \"end_ms\": 30000,\n"
                                 "        \"keep\": true,\n"
                                 "        \"label\": \"Épisode\"\n"
                                 "      },\n"
                                 "      {\n"
                                 "        \"start_ms\": 30000,\n"
                                 "        \"end_ms\": 60000,\n"
                                 "        \"keep\": false,\n"
                                 "        \"label\": \"\"\n"
                                 "      },\n"
                                 "      {\n"
                                 "        \"start_ms\": 60000,\n"
                                 "        \"end_ms\": 90000,\n"
                                 "        \"keep\": true,\n"
                                 "        \"label\": \"\"\n"
                                 "      }\n"
                                 "    ]\n"
                                 "  }\n"
                                 "}";
    EXPECT_EQ(read_file_bytes(project), expected);
    EXPECT_EQ(default_cut_project_name(source), "Émission du soir.tovrellecut");

    // The duration passed in equals the saved one, so nothing is clipped and the plan must come
    // back exactly as it went in.
    const CutProject back = read_cut_project(project, 90000);
    EXPECT_EQ(back.source_name, "Émission du soir.mp3");
    EXPECT_EQ(back.plan, sample_plan());
    EXPECT_EQ(other_file_question(back, source), std::nullopt);
}

TEST(CutProjectFile, SaveReplacesInOneRenameKeepingModeAndFailsWithTheMessage) {
    const testing::TempFolder folder("tovrelle_cut_project");
    const fs::path project = folder / "p.tovrellecut";
    write_file_bytes(project, "old");
    // Mode 0640 differs from the 0644 a new file gets under the common 022 umask and from the 0600
    // usual for temporary files, so finding it after the save points to the mode having been
    // copied from the old project.
    fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    save_cut_project(project, folder / "a.mp3", 90000, sample_plan());
    EXPECT_EQ(read_cut_project(project, 90000).plan, sample_plan());
#ifndef _WIN32  // Windows keeps no mode bits to carry over.
    EXPECT_EQ(fs::status(project).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    // The folder must be counted before a.mp3 is written below. Up to here that name was only
    // passed as the source path, so the project is the sole entry expected.
    std::vector<fs::path> entries(fs::directory_iterator(folder.path()), fs::directory_iterator{});
    EXPECT_EQ(entries.size(), 1u) << "no temporary file left beside it";


    const fs::path media = folder / "a.mp3";
    write_file_bytes(media, "media bytes");
    try {
        // The same path is given as project and as source. The save must refuse before it writes
        // anything, which the byte comparison after the catch confirms.
        save_cut_project(media, media, 90000, sample_plan());
        FAIL() << "the media file was replaced by its project";
    } catch (const CutProjectError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not save the project.\nThe project cannot replace the media file it is made for.");
    }
    EXPECT_EQ(read_file_bytes(media), "media bytes");

    const fs::path missing_folder = folder / "gone" / "p.tovrellecut";
    try {
        save_cut_project(missing_folder, folder / "a.mp3", 90000, sample_plan());
        FAIL() << "saving into a missing folder succeeded";
    } catch (const CutProjectError& error) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The rest of the message is the system's own wording, which varies by
        // platform, so the next check asks only that some reason follows.
        EXPECT_EQ(std::string(error.what()).rfind("Could not save the project.\n", 0), 0u) << error.what();
        EXPECT_GT(std::string(error.what()).size(), std::string("Could not save the project.\n").size());
    }
}

#ifndef _WIN32  // a scratch disk is mounted as a tmpfs
TEST(CutProjectFile, SavingOntoAFullDiskSaysSoAndKeepsTheOldProject) {
    const testing::TempFolder folder("tovrelle_cut_project");
    const fs::path disk = folder / "small disk";
    // Declared after the folder, so it is destroyed first, while the folder that holds the mount
    // point still exists.
    const auto mount = test::scratch_mount_if_allowed(disk, "64k");
    if (!mount) GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path project = disk / "show.tovrellecut";
    // The small project has to be saved while there is still room, because the test needs an older
    // version that the failed save could damage.
    save_cut_project(project, folder / "show.mp3", 90000, sample_plan());
    const std::string saved = read_file_bytes(project);
    mount->fill();
    SegmentPlan bigger{90000, {}};
    // The segments are 10 ms each and the last runs from 89990 to 90000, so the plan is as well
    // formed as the small one. In the saved layout each takes more than 100 bytes, over 900,000 in
    // all, so it could not fit on the 64k disk even if the filler left a little space.
    for (long long i = 0; i < 9000; ++i) bigger.segments.push_back({i * 10, (i + 1) * 10, i % 2 == 0, ""});
    try {
        save_cut_project(project, folder / "show.mp3", 90000, bigger);
        FAIL() << "a full disk took the project";
    } catch (const CutProjectError& error) {
        EXPECT_EQ(std::string(error.what()), "Could not save the project.\nNo space left on device");
    }
    EXPECT_EQ(read_file_bytes(project), saved);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler.bin", "show.tovrellecut"})) << "no temporary file left";
}
#endif

TEST(CutProjectFile, DamagedOrForeignFilesAreRefusedAndThePlanStays) {
    const testing::TempFolder folder("tovrelle_cut_project");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const char* not_json = "The file is not valid UTF-8 JSON.";
    const char* not_project = "The file is not a cut project.";
    // The first three cases fail while the text is decoded or parsed; the others are valid JSON of
    // the wrong shape. Byte E9 opens a three-byte UTF-8 sequence, but a full stop follows it, so
    // the text is invalid. In the last case one bad entry refuses the whole file, although the
    // segment before it is usable.
    const std::vector<Case> cases = {
        {"truncated", R"({"app": "tovrelle-cut", "plan": {"segments": [)", not_json},
        {"empty file", "", not_json},
        {"bytes that are not UTF-8", "{\"source_name\": \"caf\xe9.mp3\", \"plan\": {}}", not_json},
        {"top level a list", "[1, 2]", not_project},
        {"top level a number", "42", not_project},
        {"plan not an object", R"({"plan": [0, 1000]})", not_project},
        {"segments not a list", R"({"plan": {"segments": {"start_ms": 0}}})", not_project},
        {"a segment entry not an object", R"({"plan": {"segments": [{"start_ms": 0, "end_ms": 5}, 7]}})",
         not_project},
    };
    // Plan and history are shared by all the cases, so a change let through by one file would also
    // show in the cases after it.
    SegmentPlan plan = sample_plan();
    SegmentPlanHistory history;
    for (const auto& c : cases) {
        const fs::path project = folder / "bad.tovrellecut";
        write_file_bytes(project, c.bytes);
        try {
            // The read is an argument, so it finishes or throws before replace_from_project
            // starts. That order is what keeps both the plan and the undo history unchanged when a
            // file is refused.
            history.replace_from_project(plan, read_cut_project(project, 90000).plan);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CutProjectError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Could not open the project.\n") + c.reason) << c.name;
            EXPECT_EQ(error.kind(), ErrorKind::unreadable) << c.name;
        }
        EXPECT_EQ(plan, sample_plan()) << c.name;
        EXPECT_FALSE(history.can_undo()) << c.name;
    }
    try {
        read_cut_project(folder / "missing.tovrellecut", 90000);
        FAIL() << "a missing file was read";
    } catch (const CutProjectError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Could not open the project.\n", 0), 0u);
    }
}

// A folder, or a FIFO, picked under a project's name is no project: refused
// with that reason at once, never waited on for a writer.
TEST(CutProjectFile, SomethingThatIsNoFileIsRefusedAsNoProject) {
    const testing::TempFolder folder("tovrelle_cut_project");
    std::vector<fs::path> not_files = {folder / "folder.tovrellecut"};
    fs::create_directory(not_files.back());
#ifndef _WIN32
    not_files.push_back(folder / "fifo.tovrellecut");
    // The owner may read the FIFO, so a refusal cannot come from its permissions. Opening one for
    // reading normally blocks until a writer appears, and none ever does here, so a reader that
    // simply opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(not_files.back().c_str(), 0600), 0);
#endif
    for (const fs::path& project : not_files) {
        try {
            read_cut_project(project, 90000);
            ADD_FAILURE() << project << ": accepted";
        } catch (const CutProjectError& error) {
            EXPECT_EQ(std::string(error.what()), "Could not open the project.\nThe file is not a cut project.")
                << project;
        }
    }
}

TEST(CutProjectFile, ReadingFitsThePlanToTheOpenFileAndTellsAnotherFile) {
    const testing::TempFolder folder("tovrelle_cut_project");
    struct Case {
        const char* name;
        std::string bytes;
        // No value means that the user is not asked anything and the project loads directly.
        std::optional<std::string> question;
        SegmentPlan plan;
    };
    // The saved plan is 60000 ms long but is read below for a file of 30000 ms. The first segment
    // fits as it is, and the second, 20000 to 60000, is cut back to 20000 to 30000.
    const std::string saved_plan =
        R"("plan": {"duration_ms": 60000, "segments": [{"start_ms": 0, "end_ms": 20000, "keep": true, "label": ""},)"
        R"( {"start_ms": 20000, "end_ms": 60000, "keep": false, "label": ""}]})";
    // Only source_name decides whether to ask: a differing "source" path raises no question when
    // the name is absent. The length comes from the caller, so the stored 5 ms has no effect.
    // Without a plan, the result is one kept segment from 0 to 30000.
    const std::vector<Case> cases = {
        {"same name", R"({"source_name": "show.mp3", )" + saved_plan + "}", std::nullopt,
         SegmentPlan{30000, {{0, 20000, true, ""}, {20000, 30000, false, ""}}}},
        {"another name (case counts)", R"({"source_name": "Show.mp3", )" + saved_plan + "}",
         "This project was made for a different file (Show.mp3). Load it anyway?",
         SegmentPlan{30000, {{0, 20000, true, ""}, {20000, 30000, false, ""}}}},
        {"empty source name does not ask", R"({"source_name": "", )" + saved_plan + "}", std::nullopt,
         SegmentPlan{30000, {{0, 20000, true, ""}, {20000, 30000, false, ""}}}},
        {"stored duration and source ignored", R"({"source": "/x/other.mp3", "duration_ms": 5, )" + saved_plan + "}",
         std::nullopt, SegmentPlan{30000, {{0, 20000, true, ""}, {20000, 30000, false, ""}}}},
        {"no plan: the whole file kept", R"({"source_name": "show.mp3"})", std::nullopt,
         SegmentPlan{30000, {{0, 30000, true, ""}}}},
    };
    for (const auto& c : cases) {
        const fs::path project = folder / "p.tovrellecut";
        write_file_bytes(project, c.bytes);
        const CutProject read = read_cut_project(project, 30000);
        // show.mp3 does not exist in the folder, so the answer can rest only on the name in the
        // path.
        EXPECT_EQ(other_file_question(read, folder / "show.mp3"), c.question) << c.name;
        EXPECT_EQ(read.plan, c.plan) << c.name;
    }
}

}  // namespace
}  // namespace tovrelle
