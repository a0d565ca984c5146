#pragma once
// Every decision of the "Cut / Split" window, without the window: the plan
// and its history, the editing position and step, the region mark, the
// silences, the playback modes, and what each command says. The window
// turns keys and menu items into calls here and carries out the returned
// EditorResponse (rebuild the list, select a row, speak, drive the player),
// so the editor's behaviour is tested without a display or a sound device.
//
// All texts the model returns are already translated. Times are written
// "HH:MM:SS.mmm" (format_timecode).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/play_ranges.h"
#include "core/base/i18n.h"
#include "core/edit/cut_project.h"
#include "core/edit/segment_plan_history.h"
#include "core/edit/segments.h"
#include "core/edit/silence.h"
#include "ui/models/numbered_rows.h"

namespace tovrelle {

inline constexpr const char* EXPORT_MODE_ONE_FILE = "one_file";
inline constexpr const char* EXPORT_MODE_SEPARATE = "separate";

struct StepChoice {
    const char* label;  // msgid
    long long ms;
};
inline constexpr std::array<StepChoice, 5> _STEP_CHOICES{{
    {N_("10 ms"), 10},
    {N_("100 ms"), 100},
    {N_("1 second"), 1000},
    {N_("10 seconds"), 10000},
    {N_("1 minute"), 60000},
}};
inline constexpr int _DEFAULT_STEP_INDEX = 2;

// Settings keys of the two announcement options (true when missing).
inline constexpr const char* ANNOUNCE_TRANSPORT_KEY = "cutter_announce_transport";
inline constexpr const char* ANNOUNCE_POSITION_KEY = "cutter_announce_position";

// "HH:MM:SS.mmm": rounded to whole milliseconds, negative as 0, hours in at
// least two digits. 3723004 gives "01:02:03.004".
std::string format_timecode(double milliseconds);
// A typed time in milliseconds: "H:M:S", "M:S" or seconds, each part a
// decimal number (a comma reads as a decimal point); none when the text is
// not a time. Negative results are returned as they are (a move clamps them).
std::optional<long long> parse_timecode(const std::string& text);

// What the player must do after a command.
struct PlayerCommand {
    enum class Action { none, play, stop, scrub };
    Action action = Action::none;
    // For play: the stretches to play one after the other (an open end plays
    // to the end of the file). For scrub: ranges[0].start_ms is the place.
    std::vector<PlayRange> ranges;
};

// What the window does after a command, in this order: stop or start the
// player, write `rows` into the list when the plan changed (then select
// `select_row`; only select it when the plan did not change), refresh the position line and the status bar
// (showing `status_message` instead of status_text() when it is set),
// speak, and last show the warning box (modal, so it comes after the speech).
struct EditorResponse {
    bool plan_changed = false;
    RowsUpdate rows;  // the rows the change rewrote, with their new texts
    std::optional<int> select_row;  // 0-based
    PlayerCommand player;
    std::string status_message;
    std::string speech;  // empty: say nothing
    std::string warning_title;  // non-empty: show a warning box
    std::string warning_message;
};

class SegmentEditorModel {
public:
    SegmentEditorModel(long long duration_ms, bool announce_transport, bool announce_position);

    // ---- state the window shows
    const SegmentPlan& plan() const { return plan_; }
    // The live plan, handed to an export.
    SegmentPlan& plan() { return plan_; }
    long long duration_ms() const { return plan_.duration_ms; }
    long long position_ms() const { return position_ms_; }
    int step_index() const { return step_index_; }
    bool montage() const { return montage_; }
    bool scrub() const { return scrub_; }
    std::optional<int> preview_audio_index() const { return preview_audio_index_; }
    bool announce_transport() const { return announce_transport_; }
    bool announce_position() const { return announce_position_; }
    bool has_unsaved_changes() const { return history_.has_unsaved_changes(); }

    // "Total duration: {duration}"
    std::string total_duration_text() const;
    // "Current position: {time}": the playhead while `playing`, else the position.
    std::string position_text(bool playing) const;
    // "Step: {step}   |   Kept regions: {kept}", then "   |   Silences: {count}"
    // once detection found at least one silence.
    std::string status_text() const;
    // The list's cells for every segment: number from 1, start, end, duration,
    // "Keep" or "Discard".
    std::vector<NumberedRow> rows() const;
    // The same for segments [first, first + count) only.
    std::vector<NumberedRow> row_texts(size_t first, size_t count) const;
    // The segment the editor means at the position (-1 with no segment).
    int segment_at_position() const;

    // ---- editing; `selected` is the selected row, -1 when none
    EditorResponse add_cut();
    EditorResponse mark_region_start();
    EditorResponse mark_region_end();
    EditorResponse toggle_keep(int selected);
    EditorResponse merge_with_next(int selected);
    EditorResponse move_segment_start(int selected);
    EditorResponse move_segment_end(int selected);
    EditorResponse undo();
    EditorResponse redo();

    // ---- projects and export
    // After a project was written: no unsaved changes; speaks "Project saved"
    // and shows "Project saved." in the status bar.
    EditorResponse project_saved();
    // Loads an opened project's plan (undoable); speaks "Project opened".
    // Ends a read in the background.
    EditorResponse project_opened(SegmentPlan opened);
    // A big project is being read off the window's thread: the window stays
    // usable; says "Opening project" and shows "Opening project..." until
    // project_opened or project_read_failed.
    EditorResponse project_read_started();
    bool project_reading() const { return project_reading_; }
    // Open project asked while one is still being read: says so, opens nothing.
    EditorResponse project_read_refused() const;
    // The read in the background ended without a plan (refused, or the
    // other-file question answered No): the status bar shows the status again.
    EditorResponse project_read_failed();
    // Why an export cannot start (spoken and shown titled "Cannot export"),
    // or an empty response with no warning when it can.
    EditorResponse check_export() const;
    // After the main window reported that the export started.
    EditorResponse export_started();

    // ---- navigation; `playing` is what the player reports now
    EditorResponse move_to(long long target_ms, bool playing);
    EditorResponse backward(bool playing);
    EditorResponse forward(bool playing);
    EditorResponse previous_cut(bool playing);
    EditorResponse next_cut(bool playing);
    EditorResponse go_to_start(bool playing);
    EditorResponse go_to_end(bool playing);
    // The typed text of "Go to position"; an unreadable time speaks "Invalid
    // time" and shows "Please enter a valid time (HH:MM:SS.mmm)." titled
    // "Invalid time".
    EditorResponse go_to_typed(const std::string& text, bool playing);
    EditorResponse go_to_segment(int selected, bool playing);
    EditorResponse previous_silence(bool playing);
    EditorResponse next_silence(bool playing);
    EditorResponse set_step(int index);
    EditorResponse finer_step();
    EditorResponse coarser_step();

    // ---- playback
    EditorResponse play_or_stop(bool playing);
    EditorResponse pause_or_resume(bool playing);
    EditorResponse play_current_segment(int selected);
    EditorResponse set_montage(bool on, bool playing);
    EditorResponse toggle_montage(bool playing);
    EditorResponse set_scrub(bool on, bool playing);
    EditorResponse set_preview_audio(std::optional<int> ordinal, bool playing);
    EditorResponse verify_cut(int selected);
    // A position report of the player, posted to the window's thread. Once
    // the player is no longer playing, position_text(false) shows the
    // editing position again.
    void on_playhead(long long position_ms);

    // ---- options and silences
    EditorResponse set_announce_transport(bool on);
    EditorResponse set_announce_position(bool on);
    void silences_detected(SilenceDetectionResult result);
    bool silence_detection_finished() const { return silences_finished_; }

private:
    bool project_reading_ = false;
    bool valid_row(int row) const;
    // A response to an edit that changed the plan: the rows it rewrote, the row to select.
    EditorResponse plan_edited(std::string speech, std::optional<int> select_row) const;
    EditorResponse move_boundary(int selected, bool start);
    // "{time} — segment {index} of {total}, {state}"
    std::string position_announcement() const;
    EditorResponse silence_move(bool forward, bool playing);
    // Anchor and last playhead at the first stretch's start.
    EditorResponse start_playback(std::vector<PlayRange> ranges);
    // Playback in the current mode from the position (montage or normal).
    EditorResponse play_from_position();
    EditorResponse play_join(long long left, long long right);
    // A playback action's text, empty while those are not announced.
    std::string transport(const char* msgid, Placeholders args) const;

    SegmentPlan plan_;
    SegmentPlanHistory history_;
    long long position_ms_ = 0;
    int step_index_ = _DEFAULT_STEP_INDEX;
    std::optional<long long> region_start_ms_;
    bool montage_ = false;
    bool scrub_ = false;
    std::optional<int> preview_audio_index_;
    long long play_anchor_ms_ = 0;
    long long last_playhead_ms_ = 0;
    bool announce_transport_ = true;
    bool announce_position_ = true;
    std::vector<long long> silence_points_;
    bool silences_finished_ = false;
};

}  // namespace tovrelle
