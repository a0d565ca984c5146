// The main window's window-free parts: its command table and enable rules,
// the run controller's transitions and the media lists' commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "core/base/utf8_path.h"
#include "temp_folder.h"
#include "ui/models/command_table.h"
#include "ui/models/media_collection.h"
#include "ui/models/run_controller.h"

namespace tovrelle::ui {
namespace {

namespace fs = std::filesystem;

// Inserting into a set reports a repeat through its second result, which catches both a duplicated
// id and a duplicated mnemonic. Mnemonics are kept per menu, so two menus may share a letter but
// two commands of one menu may not.
TEST(MainCommands, EveryCommandOnceWithItsOwnMnemonicInItsMenu) {
    std::set<MainCommand> ids;
    std::map<MainMenu, std::set<char>> mnemonics;
    for (const auto& command : main_commands()) {
        EXPECT_TRUE(ids.insert(command.id).second) << command.label;
        const std::string label = command.label;
        const auto amp = label.find('&');
        // A label without an ampersand has no mnemonic to compare, but its id has already been
        // counted.
        if (amp == std::string::npos) continue;
        // Upper-cased so that "&s" and "&S" count as the same key. The cast to unsigned char is
        // needed because toupper is undefined for negative char values.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(label[amp + 1])));
        EXPECT_TRUE(mnemonics[command.menu].insert(letter).second) << label;
    }
    // Adding or removing a command means changing this count too.
    EXPECT_EQ(ids.size(), 14u);
}

TEST(MainCommands, EnableRulesFollowTheRunAndTheLists) {
    // The context pairs read busy first, then has_media. Together the rows show that
    // idle_with_media needs both no run and a filled list, while always ignores the context.
    const struct {
        EnableRule rule;
        CommandContext context;
        bool enabled;
    } cases[] = {
        {EnableRule::always, {true, false}, true},
        {EnableRule::always, {false, false}, true},
        {EnableRule::idle_with_media, {false, true}, true},
        {EnableRule::idle_with_media, {false, false}, false},
        {EnableRule::idle_with_media, {true, true}, false},
        {EnableRule::unavailable, {false, true}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command_enabled(c.rule, c.context), c.enabled)
            << static_cast<int>(c.rule) << " busy=" << c.context.busy << " media=" << c.context.has_media;
    for (const auto& command : main_commands()) {
        const bool list_command = command.id == MainCommand::select_all || command.id == MainCommand::clear_list ||
                                  command.id == MainCommand::remove_selected;
        // Comparing the two booleans tests both directions: each of the three list commands must
        // carry this rule, and no other command may.
        EXPECT_EQ(command.rule == EnableRule::idle_with_media, list_command) << command.label;
        // Every command's window exists now: none stays greyed out for want
        // of one. Preferences works during a run too (a language change is
        // kept for later), and so does Contact Support (its update gate lets
        // a report through at once during a run).
        EXPECT_NE(command.rule, EnableRule::unavailable) << command.label;
        if (command.id == MainCommand::contact_support) {
            EXPECT_EQ(command.rule, EnableRule::always);
            EXPECT_EQ(command.menu, MainMenu::help);
        }
        if (command.id == MainCommand::preferences) {
            EXPECT_EQ(command.rule, EnableRule::always);
            EXPECT_STREQ(command.accelerator, "Ctrl+,");
            EXPECT_EQ(command.menu, MainMenu::edit);
        }
    }
}

TEST(MainCommands, CheckForUpdatesIsNeverGreyedOut) {
    // Check for Updates answers during a run itself (with a warning).
    for (const auto& command : main_commands()) {
        if (command.id == MainCommand::check_updates) {
            EXPECT_EQ(command.rule, EnableRule::always);
        }
    }
}

// Besides letters in either case, the keys may arrive as control characters: 'V' is 86 and 86 - 64
// = 22, 'A' is 65 and 65 - 64 = 1. Ctrl must be held with neither Alt nor Shift, otherwise the
// lookup gives null.
TEST(MainCommands, TheFrameKeysAreCtrlVAndCtrlAInAnyForm) {
    const std::optional<MainCommand> none;
    const struct {
        int key;
        bool ctrl, alt, shift;
        std::optional<MainCommand> expected;
    } cases[] = {
        {'V', true, false, false, MainCommand::paste_files}, {'v', true, false, false, MainCommand::paste_files},
        {22, true, false, false, MainCommand::paste_files},  {'A', true, false, false, MainCommand::select_all},
        {'a', true, false, false, MainCommand::select_all},  {1, true, false, false, MainCommand::select_all},
        {'V', false, false, false, none},                    {'V', true, true, false, none},
        {'V', true, false, true, none},
        {'O', true, false, false, none},  // Ctrl+O is the menu's accelerator, not the frame's
    };
    for (const auto& c : cases) {
        const CommandSpec* found = frame_key_command(c.key, c.ctrl, c.alt, c.shift);
        SCOPED_TRACE("key " + std::to_string(c.key) + " ctrl=" + std::to_string(c.ctrl) +
                     " alt=" + std::to_string(c.alt) + " shift=" + std::to_string(c.shift));
        if (c.expected) {
            // Must be the fatal form, since the next check dereferences the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->id, *c.expected);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

// Walks one controller through four runs, from idle to running to stopping and back to idle. A
// request returns true when that very call tells the work to stop, so false can mean either
// nothing to stop or already told. The end of a run comes from finish(), whose result says whether
// the window should now close.
TEST(RunController, AStopIsAskedOnceAndACloseWaitsForTheEnd) {
    RunController run;
    int stops = 0;
    EXPECT_FALSE(run.busy());
    EXPECT_FALSE(run.request_stop()) << "nothing to stop";
    EXPECT_FALSE(run.request_close()) << "an idle window closes at once";
    EXPECT_TRUE(run.begin());
    // The action is handed over after begin(), since each run starts without one.
    run.set_stop_action([&stops] { ++stops; });
    EXPECT_FALSE(run.begin()) << "one run at a time";
    EXPECT_TRUE(run.busy());
    EXPECT_TRUE(run.request_stop());
    EXPECT_TRUE(run.stop_requested());
    EXPECT_FALSE(run.request_stop()) << "the work is told once";
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(run.busy()) << "still busy until the run reports its end";
    EXPECT_FALSE(run.finish().close_window);
    EXPECT_FALSE(run.busy());

    // The second run gets no action on purpose: the counter staying at 1 shows that the first
    // run's callback was dropped.
    ASSERT_TRUE(run.begin());
    EXPECT_TRUE(run.request_stop()) << "a run without a stop action yet still goes to stopping";
    EXPECT_EQ(stops, 1) << "the last run's action is not kept";
    run.finish();

    ASSERT_TRUE(run.begin());
    run.set_stop_action([&stops] { ++stops; });
    // One call does two things: it stops the work, taking the counter from 1 to 2, and remembers
    // the close until finish() reports and clears it.
    EXPECT_TRUE(run.request_close());
    EXPECT_EQ(stops, 2);
    EXPECT_TRUE(run.close_pending());
    EXPECT_TRUE(run.stop_requested());
    EXPECT_TRUE(run.finish().close_window);
    EXPECT_FALSE(run.close_pending());

    ASSERT_TRUE(run.begin());
    ASSERT_TRUE(run.request_stop());
    // The false result must not be read as a refused close: the wish is still recorded and comes
    // out of the next finish().
    EXPECT_FALSE(run.request_close()) << "already stopping: nothing more to tell the work";
    EXPECT_TRUE(run.finish().close_window) << "but the window still closes at the end";
}

TEST(RunController, PathsArrivingDuringARunOrAnAddWaitForTheEnd) {
    RunController run;
    ASSERT_TRUE(run.begin());
    // This path is not taken after the run ends, so it is still waiting when the add begins and
    // must come out ahead of the later ones.
    run.defer_paths({"/a.mp3"});
    EXPECT_TRUE(run.take_deferred_paths().empty()) << "not while the run goes on";
    run.finish();

    ASSERT_TRUE(run.begin_adding());
    EXPECT_FALSE(run.begin_adding()) << "an add never starts inside another";
    // The busy state of a run and the adding state are separate, yet either one holds paths back.
    EXPECT_TRUE(run.must_defer_paths());
    run.defer_paths({"/b.mp3", "/c.mp3"});
    EXPECT_TRUE(run.take_deferred_paths().empty());
    run.end_adding();
    // The waiting paths come out in order of arrival across the run and the add, and taking them
    // empties the list.
    EXPECT_EQ(run.take_deferred_paths(), (std::vector<std::string>{"/a.mp3", "/b.mp3", "/c.mp3"}));
    EXPECT_FALSE(run.has_deferred_paths());
}

// Closing while files are read never waits for them: the first request
// says to stop the probes, the end of the add says to close.
TEST(RunController, CloseAskedWhileAddingClosesWhenTheAddUnwinds) {
    RunController run;
    EXPECT_FALSE(run.request_close_while_adding()) << "no add: a close is an ordinary one";
    ASSERT_TRUE(run.begin_adding());
    EXPECT_TRUE(run.request_close_while_adding());
    EXPECT_FALSE(run.request_close_while_adding()) << "the probes are stopped once";
    EXPECT_TRUE(run.close_after_adding());
    // The result of end_adding() carries the remembered close and clears it, so the next add
    // starts without it.
    EXPECT_TRUE(run.end_adding());
    EXPECT_FALSE(run.close_after_adding());

    ASSERT_TRUE(run.begin_adding());
    EXPECT_FALSE(run.end_adding()) << "an add nobody interrupted";
}

// Paths waiting for a run's end are handed on when the window closes during it.
TEST(RunController, ClosingWindowTakesEveryWaitingPath) {
    RunController run;
    ASSERT_TRUE(run.begin());
    run.defer_paths({"/a.mp3", "/b.mp3"});
    EXPECT_TRUE(run.take_deferred_paths().empty());
    // Unlike take_deferred_paths(), this call hands the paths over even while the run is still
    // going. It asks for no close by itself, so the following finish() leaves the window open.
    EXPECT_EQ(run.take_all_deferred_paths(), (std::vector<std::string>{"/a.mp3", "/b.mp3"}));
    EXPECT_FALSE(run.has_deferred_paths());
    EXPECT_FALSE(run.finish().close_window);
    EXPECT_FALSE(run.window_closing());

    // A run that ends on a confirmed close hands nothing to the closing
    // window itself: the paths wait for the next start.
    ASSERT_TRUE(run.begin());
    run.defer_paths({"/c.mp3"});
    run.request_close();
    EXPECT_TRUE(run.finish().close_window);
    // The closing state outlasts the run. That is why take_deferred_paths() still gives nothing
    // although the controller is idle, and the paths have to be fetched with
    // take_all_deferred_paths().
    EXPECT_TRUE(run.window_closing());
    EXPECT_TRUE(run.take_deferred_paths().empty());
    EXPECT_EQ(run.take_all_deferred_paths(), (std::vector<std::string>{"/c.mp3"}));
}

TEST(PartialOutputs, EachExistingFileOnceWhateverItsCase) {
    // The name ends in a two-byte UTF-8 letter, so the paths offered must survive conversion
    // outside plain ASCII.
    const testing::TempFolder temp("tovrelle-partial-\xC3\xA9");
    const fs::path& folder = temp.path();
    std::ofstream(folder / "one.mp3") << "x";
    std::ofstream(folder / "two.mp3") << "x";
    // A folder with a media extension: it exists, but must not be offered as a file.
    fs::create_directories(folder / "a folder.mp3");
    // Six candidates leave two. "ONE.mp3" differs from the first in case alone, the empty path and
    // "gone.mp3" name nothing on disk, and the folder is not a file. The first spelling and the
    // given order are kept.
    const auto offered = partial_outputs_to_offer(
        {folder / "one.mp3", folder / "ONE.mp3", {}, folder / "gone.mp3", folder / "a folder.mp3", folder / "two.mp3"});
    EXPECT_EQ(offered, (std::vector<std::string>{path_to_utf8(folder / "one.mp3"), path_to_utf8(folder / "two.mp3")}));
}

// Builds an entry from a path and two flags; no file is created, as the collection tests work on
// the metadata alone.
MediaMetadata item(const std::string& name, bool video = false, bool image = false) {
    MediaMetadata meta("/media/" + name);
    meta.has_video = video;
    meta.is_image = image;
    return meta;
}

// append() answers with the kind and the row within that kind, so "d.mp3" gets row 1 although it
// is the fourth item. The image flag wins over the video flag: "c.png" carries both and lands
// among the images.
TEST(MediaCollection, ItemsGoToTheirKindAndMoveWithinIt) {
    MediaCollection media;
    EXPECT_TRUE(media.empty());
    EXPECT_EQ(media.append(item("a.mp3")), std::make_pair(MediaKind::audio, 0));
    EXPECT_EQ(media.append(item("b.mp4", true)), std::make_pair(MediaKind::video, 0));
    EXPECT_EQ(media.append(item("c.png", true, true)), std::make_pair(MediaKind::image, 0));
    EXPECT_EQ(media.append(item("d.mp3")), std::make_pair(MediaKind::audio, 1));
    EXPECT_EQ(media.kinds_present(), (std::vector<MediaKind>{MediaKind::audio, MediaKind::video, MediaKind::image}));

    EXPECT_EQ(media.move(MediaKind::audio, 0, -1), std::nullopt) << "already first";
    EXPECT_EQ(media.move(MediaKind::audio, 1, 1), std::nullopt) << "already last";
    EXPECT_EQ(media.move(MediaKind::audio, 5, -1), std::nullopt) << "no such row";
    // Row 0 is a successful result here, distinct from the empty optional that means nothing
    // moved.
    EXPECT_EQ(media.move(MediaKind::audio, 1, -1), 0);
    EXPECT_EQ(media.items(MediaKind::audio)[0].full_path, "/media/d.mp3");

    // Row 7 does not exist and is passed over. Row 0 is "d.mp3" after the move above, so "a.mp3"
    // is what remains.
    media.remove_rows(MediaKind::audio, {0, 7});
    ASSERT_EQ(media.count(MediaKind::audio), 1u);
    EXPECT_EQ(media.items(MediaKind::audio)[0].full_path, "/media/a.mp3");
    media.remove_rows(MediaKind::audio, {0});
    // A kind whose last item is gone drops out of the list of kinds.
    EXPECT_EQ(media.kinds_present(), (std::vector<MediaKind>{MediaKind::video, MediaKind::image}));
    media.clear();
    EXPECT_TRUE(media.empty());
    EXPECT_STREQ(media_kind_key(MediaKind::video), "video");
    EXPECT_STREQ(media_kind_key(MediaKind::image), "image");
    EXPECT_STREQ(media_kind_key(MediaKind::audio), "audio");
}

}  // namespace
}  // namespace tovrelle::ui
