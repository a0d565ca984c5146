// The editor's background work: the preview player, the silence detection
// and the reading of a big project. Each calls back on a thread of its own;
// what it reports reaches the window only as calls posted to it, dropped
// once it is gone.
#include "core/convert/ffmpeg_helpers.h"
#include "core/edit/silence.h"
#include "ui/segment_editor/segment_editor_frame.h"

namespace tovrelle::ui {

void SegmentEditorFrame::_drive_player(const PlayerCommand& command) {
    switch (command.action) {
        case PlayerCommand::Action::none: return;
        case PlayerCommand::Action::stop: player_.stop(); return;
        case PlayerCommand::Action::scrub:
            if (!command.ranges.empty())
                player_.scrub(media_path_, command.ranges.front().start_ms, SCRUB_WINDOW_MS,
                              model_.preview_audio_index());
            return;
        case PlayerCommand::Action::play: break;
    }
    const WindowPoster poster = poster_;
    auto on_position = [this, poster](long long position_ms) {
        poster([this, position_ms] {
            model_.on_playhead(position_ms);
            _refresh_position();
        });
    };
    // Once the request has run to its end the player no longer plays, and
    // the line shows the editing position again.
    auto on_finished = [this, poster] { poster([this] { _refresh_position(); }); };
    player_.play_ranges(media_path_, command.ranges, on_position, on_finished, model_.preview_audio_index());
}

void SegmentEditorFrame::_start_silence_detection() {
    const WindowPoster poster = poster_;
    auto on_finished = [this, poster](SilenceDetectionResult result) {
        poster([this, result = std::move(result)]() mutable {
            if (closed_) return;
            model_.silences_detected(std::move(result));
            _refresh_status();
        });
    };
    detection_ = std::make_unique<SilenceDetection>(media_path_, on_finished, get_ffmpeg_path());
    detection_->start();
}

void SegmentEditorFrame::_stop_background_work() {
    player_.shutdown();
    if (detection_) detection_->stop();
    // Joins a project read under way; what it would have posted is dropped.
    project_read_.reset();
}

}  // namespace tovrelle::ui
