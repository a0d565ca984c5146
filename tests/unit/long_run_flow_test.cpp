// The merge and re-joined cut decisions the main window follows: which
// items merge, where their output is proposed and under which name, and
// what each way a run ends shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/base/utf8_path.h"
#include "core/cue/cue.h"
#include "ui/models/long_run_flow.h"

namespace tovrelle::ui {
namespace {

namespace fs = std::filesystem;

// Runs the decision functions for merging and cutting on plain values, without starting a task.
// The tests follow the course of a run: which items can merge, which folder and name are proposed
// for the output, and which box and status line the outcome leads to. Each is built round a table
// whose rows pair inputs with expected results. Items are made from a path alone, so the files
// they name need not exist.
MediaMetadata item(const std::string& path, bool with_cue = false) {
    MediaMetadata meta;
    meta.full_path = path;
    meta.filename = path_to_utf8(utf8_to_path(path).filename());
    if (with_cue) meta.cue_sheet = std::make_shared<CueSheet>();
    return meta;
}

TEST(MergeItems, CueSheetItemsStayOutAndTheOrderIsKept) {
    // The cue sheet item stands between the two plain ones, so the result shows both that it was
    // left out and that the others kept their order. Its sheet is empty: having one at all is what
    // excludes it.
    const std::vector<MediaMetadata> list = {item("/a/1.mp3"), item("/a/album.flac", true), item("/a/2.mp3")};
    const auto merged = mergeable_items(list);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].filename, "1.mp3");
    EXPECT_EQ(merged[1].filename, "2.mp3");

    // What counts is the number of mergeable items, not of listed ones: the fourth row lists two
    // files, but the cue sheet leaves one, which is below the minimum of two. The image tab
    // refuses even the list that the other tabs accept.
    const struct {
        MediaKind tab;
        std::vector<MediaMetadata> items;
        bool possible;
    } cases[] = {
        {MediaKind::audio, list, true},
        {MediaKind::video, list, true},
        {MediaKind::image, list, false},
        {MediaKind::audio, {item("/a/1.mp3"), item("/a/album.flac", true)}, false},
        {MediaKind::audio, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_possible(c.tab, c.items), c.possible) << media_kind_key(c.tab) << " " << c.items.size();
        // Whenever the button is greyed out, its key says why.
        EXPECT_EQ(merge_refusal(c.tab, c.items), c.possible ? "" : "At least 2 files are required to merge.")
            << media_kind_key(c.tab) << " " << c.items.size();
    }
    // The image kind maps to video, although the image tab itself offers no merge.
    EXPECT_EQ(merge_source_kind(MediaKind::image), MediaKind::video);
    EXPECT_EQ(merge_source_kind(MediaKind::audio), MediaKind::audio);
}

TEST(LongRunFolders, MergeAndCutProposeTheirFolderByOutputMode) {
    using K = OutputFolderChoice::Kind;
    const fs::path first = "/music/book/01.mp3";
    // The two differ only when the folder is to be asked for: the merge then sets its flag and
    // leaves the folder empty, while the cut has no flag to return and still proposes the source's
    // own folder.
    const struct {
        OutputFolderChoice choice;
        bool asks;
        fs::path merge_folder;
        fs::path cut_folder;
    } cases[] = {
        {{K::source, {}}, false, "/music/book", "/music/book"},
        {{K::custom, "/out"}, false, "/out", "/out"},
        // A missing custom folder falls back without a word: the save dialog shows where.
        {{K::custom_missing, {}}, false, "/music/book", "/music/book"},
        {{K::ask, {}}, true, "", "/music/book"},
    };
    for (const auto& c : cases) {
        const MergeFolder merge = merge_output_folder(c.choice, first);
        EXPECT_EQ(merge.asks, c.asks);
        EXPECT_EQ(merge.folder, c.merge_folder);
        EXPECT_EQ(cut_output_folder(c.choice, first), c.cut_folder);
    }
    // A bare file name lies in the process's folder.
    EXPECT_EQ(folder_of("song.mp3"), fs::current_path());
}

TEST(LongRunNames, TheProposedNamesCarryTheFormatsExtension) {
    // A merge is named from the format alone, a cut from its source as well. Only the last
    // extension is dropped, so "book.part.one.mp3" keeps "book.part.one". The extension is not
    // always the format's key: aac and alac both give .m4a.
    const struct {
        std::string source;
        std::string format;
        std::string merged;
        std::string cut;
    } cases[] = {
        {"/talks/Lecture.mp4", "mp3", "merged.mp3", "Lecture (cut).mp3"},
        {"/talks/Talk.wav", "flac", "merged.flac", "Talk (cut).flac"},
        {"/talks/book.part.one.mp3", "m4b", "merged.m4b", "book.part.one (cut).m4b"},
        {"/talks/a.flac", "aac", "merged.m4a", "a (cut).m4a"},
        {"/talks/a.flac", "alac", "merged.m4a", "a (cut).m4a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_proposed_name(c.format), c.merged);
        EXPECT_EQ(cut_proposed_name(utf8_to_path(c.source), c.format), c.cut);
    }
}

TEST(LongRunEndings, EachEndShowsItsBoxAndStatus) {
    TaskOutcome success;
    success.success = true;
    TaskOutcome stopped;
    stopped.stopped = true;
    stopped.kind = ErrorKind::stopped;
    stopped.message = "Stopped by user";
    TaskOutcome failed;
    failed.message = "File not found (it may have been moved or deleted): a.mp3";
    // Neither successful nor stopped, a default outcome counts as a failure. Having no message, it
    // must leave the box with its first line only and no trailing line break.
    const TaskOutcome silent_failure;
    // A stop opens no box, so its text and title stay empty and the outcome's own "Stopped by
    // user" is not shown; only the status changes. A failure puts the message on a second line of
    // the box, while the status keeps just the short first line.
    const struct {
        LongRunKind kind;
        TaskOutcome outcome;
        std::string box, title, status;
        bool error;
    } cases[] = {
        {LongRunKind::merge, success, "Merge complete.", "Success", "Merge complete.", false},
        {LongRunKind::cut, success, "Cut complete.", "Success", "Cut complete.", false},
        {LongRunKind::merge, stopped, "", "", "Stop requested.", false},
        {LongRunKind::cut, stopped, "", "", "Stop requested.", false},
        {LongRunKind::merge, failed, "Merge failed.\nFile not found (it may have been moved or deleted): a.mp3",
         "Error", "Merge failed.", true},
        {LongRunKind::cut, silent_failure, "Cut failed.", "Error", "Cut failed.", true},
    };
    for (const auto& c : cases) {
        const LongRunEnding ending = long_run_ending(c.kind, c.outcome);
        EXPECT_EQ(ending.box_text, c.box);
        EXPECT_EQ(ending.box_title, c.title);
        EXPECT_EQ(ending.status, c.status);
        EXPECT_EQ(ending.error, c.error);
    }
    EXPECT_EQ(long_run_progress_text(LongRunKind::merge, 42), "Merging files... 42%");
    EXPECT_EQ(long_run_progress_text(LongRunKind::cut, 7), "Cutting... 7%");
}

}  // namespace
}  // namespace tovrelle::ui
