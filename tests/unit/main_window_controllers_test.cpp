// What the main window's controllers decide without a window: whether a
// long run starts or the user is told why, whether an update check starts,
// and which item the "Cut / Split" editor opens on.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/errors.h"
#include "core/cue/cue.h"
#include "core/media/probe.h"
#include "ui/models/editor_windows_flow.h"
#include "ui/models/task_start.h"
#include "ui/models/update_check_flow.h"

namespace tovrelle::ui {
namespace {

TEST(TaskStart, AStartThatThrowsIsPutBackAndToldInTheEngineWords) {
    std::vector<std::string> steps;
    const StartAttempt refused = attempt_start(
        [&] {
            steps.push_back("start");
            throw TovrelleError("No free name was found for the output file x.mp3.");
        },
        [&] { steps.push_back("put back"); });
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(refused.refusal, "No free name was found for the output file x.mp3.");
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "put back"}));

    // A thread the system refuses keeps the system's words.
    const StartAttempt no_thread = attempt_start(
        [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"); });
    EXPECT_FALSE(no_thread.started);
    EXPECT_NE(no_thread.refusal.find("thread"), std::string::npos) << no_thread.refusal;
}

TEST(TaskStart, AStartThatHappensPutsNothingBack) {
    bool started = false;
    bool put_back = false;
    const StartAttempt attempt = attempt_start([&] { started = true; }, [&] { put_back = true; });
    EXPECT_TRUE(attempt.started);
    EXPECT_TRUE(attempt.refusal.empty());
    EXPECT_TRUE(started);
    EXPECT_FALSE(put_back);
}

TEST(UpdateCheckStart, OneLookupAtATimeAndNoneDuringARun) {
    const struct {
        bool interactive, under_way, busy;
        UpdateCheckStart expected;
    } cases[] = {
        {true, false, false, UpdateCheckStart::look_up},
        {false, false, false, UpdateCheckStart::look_up},
        {true, true, false, UpdateCheckStart::ignore},
        {false, true, true, UpdateCheckStart::ignore},
        // Asked from the menu during a run: told to stop it first.
        {true, false, true, UpdateCheckStart::refuse_busy},
        // The check after start-up gives up without a word.
        {false, false, true, UpdateCheckStart::ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.interactive) + std::to_string(c.under_way) + std::to_string(c.busy));
        EXPECT_EQ(update_check_start(c.interactive, c.under_way, c.busy), c.expected);
    }
}

TEST(SegmentEditorOpening, OnlyAPlainFileOfKnownLengthOpens) {
    MediaMetadata plain("/music/talk.mp3");
    plain.duration = 90;
    EXPECT_EQ(segment_editor_opening(plain), SegmentEditorOpening::open);

    MediaMetadata unknown = plain;
    unknown.duration = 0;
    EXPECT_EQ(segment_editor_opening(unknown), SegmentEditorOpening::no_duration);

    MediaMetadata picture = plain;
    picture.is_image = true;
    EXPECT_EQ(segment_editor_opening(picture), SegmentEditorOpening::ignore);

    MediaMetadata album = plain;
    album.cue_sheet = std::make_shared<CueSheet>();
    EXPECT_EQ(segment_editor_opening(album), SegmentEditorOpening::ignore);
}

}  // namespace
}  // namespace tovrelle::ui
