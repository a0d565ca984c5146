/*
 * Turns each command of the cut editor into an EditorResponse that the window carries out: words
 * to speak, rows to replace, an order for the player, a warning. Edits pass through the history
 * with the run of segments they may touch, and plan_edited then reads the recorded change to send
 * only the altered rows. Moves meet in move_to, which bounds the position and restarts the sound
 * if something is playing. The edit position, the playback anchor and the last playhead are
 * separate times. The caller says whether sound is playing and must report progress through
 * on_playhead, since pausing and switching modes start from that value.
 */
#include "ui/models/segment_editor_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/base/text_utils.h"

namespace tovrelle {

namespace {

// Either side of a join or a cut that "Verify the cut" lets the user hear.
constexpr long long VERIFY_CONTEXT_MS = 2000;

std::string timecode(long long ms) { return format_timecode(static_cast<double>(ms)); }

// One part of a typed time: a decimal number with an optional sign and
// fraction, read the same whatever the locale's decimal mark.
std::optional<double> read_time_part(std::string_view text) {
    text = trim_blanks_view(text);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts a leading minus but no plus.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Requiring a digit or a point here turns away a second sign, as in "--5", and the words "inf"
    // and "nan", which std::from_chars would read as numbers.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::fixed);
    // The whole part must be consumed: "12abc" stops early and is refused. So is "1e3", because
    // the fixed format does not read exponents.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

EditorResponse say(std::string speech) {
    EditorResponse response;
    response.speech = std::move(speech);
    return response;
}

EditorResponse no_segment_selected() { return say(_translate("No segment selected")); }

// Empty parts are kept, so "1::5" gives three parts and the middle one is later refused as a
// number. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_at_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
        if (colon == std::string_view::npos) return parts;
        from = colon + 1;
    }
}

}  // namespace

std::string format_timecode(double milliseconds) {
    // Rounding to whole milliseconds comes before the split into fields, so 59999.6 reads
    // 00:01:00.000 and no field can show 60 seconds. Negative and non-finite values read as zero.
    const long long total = std::isfinite(milliseconds) ? std::max(0LL, std::llround(milliseconds)) : 0;
    const long long hours = total / 3600000;
    const long long minutes = total / 60000 % 60;
    const long long seconds = total / 1000 % 60;
    // Hours are not wrapped at 24 and simply grow wider than two digits. For example, 3723004
    // gives 01:02:03.004.
    return fmt::format("{:02d}:{:02d}:{:02d}.{:03d}", hours, minutes, seconds, total % 1000);
}

std::optional<long long> parse_timecode(const std::string& typed) {
    std::string text(trim_blanks_view(typed));
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return std::nullopt;
    // `parts` holds views into `text`, so the comma replacement has to be finished before this and
    // `text` must stay unchanged until the loop ends.
    const auto parts = split_at_colons(text);
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (const auto& part : parts) {
        const auto value = read_time_part(part);
        if (!value) return std::nullopt;
        // Each further part moves the earlier ones up by a factor of 60, so one to three parts
        // need no separate cases. "1:02:03.5" goes 1, 62, 3723.5 and ends as 3723500 ms. Parts are
        // not limited to 59: "90:00" is 5400 seconds.
        seconds = seconds * 60 + *value;
    }
    const double ms = std::round(seconds * 1000);
    // The bound keeps the cast below in range, and stays under 2^53, up to which a double holds
    // every whole number exactly.
    if (!std::isfinite(ms) || std::abs(ms) > 9e15) return std::nullopt;
    return static_cast<long long>(ms);
}

SegmentEditorModel::SegmentEditorModel(long long duration_ms, bool announce_transport, bool announce_position)
    : plan_(new_plan(duration_ms)), announce_transport_(announce_transport), announce_position_(announce_position) {}

// ---- what the window shows

std::string SegmentEditorModel::total_duration_text() const {
    return _translatef("Total duration: {duration}", {{"duration", timecode(plan_.duration_ms)}});
}

// Playback leaves the edit position where it was, so the time shown during playback has to come
// from the last reported playhead.
std::string SegmentEditorModel::position_text(bool playing) const {
    return _translatef("Current position: {time}", {{"time", timecode(playing ? last_playhead_ms_ : position_ms_)}});
}

std::string SegmentEditorModel::status_text() const {
    const auto& step = _STEP_CHOICES[static_cast<size_t>(step_index_)];
    std::string text = _translatef("Step: {step}   |   Kept regions: {kept}",
                                   {{"step", _translate(step.label)},
                                    {"kept", std::to_string(kept_regions(plan_).size())}});
    if (silences_finished_ && !silence_points_.empty()) {
        text += _translatef("   |   Silences: {count}", {{"count", std::to_string(silence_points_.size())}});
    }
    return text;
}

std::vector<NumberedRow> SegmentEditorModel::rows() const { return row_texts(0, plan_.segments.size()); }

std::vector<NumberedRow> SegmentEditorModel::row_texts(size_t first, size_t count) const {
    // `end` is cut to the list, so a count that runs past it is harmless. The test in the reserve
    // below keeps the unsigned difference from wrapping when `first` lies beyond the last row.
    const size_t end = std::min(plan_.segments.size(), first + count);
    std::vector<NumberedRow> rows;
    rows.reserve(end > first ? end - first : 0);
    for (size_t i = first; i < end; ++i) {
        const Segment& segment = plan_.segments[i];
        rows.push_back({std::to_string(i + 1), timecode(segment.start_ms), timecode(segment.end_ms),
                        timecode(segment.duration_ms()), _translate(segment.keep ? N_("Keep") : N_("Discard"))});
    }
    return rows;
}

// Call this only after the history has changed the plan: the row texts are read from the new plan,
// using the change just recorded. A change with first 1, removed 1 and inserted 2 sends the new
// rows 1 and 2 to take the place of the old row 1.
EditorResponse SegmentEditorModel::plan_edited(std::string speech, std::optional<int> select_row) const {
    EditorResponse response = say(std::move(speech));
    const PlanChange& change = history_.last_change();
    response.plan_changed = true;
    response.rows.first = change.first;
    response.rows.removed = change.removed;
    response.rows.rows = row_texts(change.first, change.inserted);
    response.select_row = select_row;
    return response;
}

int SegmentEditorModel::segment_at_position() const { return segment_index_for_position(plan_, position_ms_); }

// Commands that index the plan by a selected row check it here first; a negative row or one past
// the end is refused, which makes their later casts to size_t valid.
bool SegmentEditorModel::valid_row(int row) const {
    return row >= 0 && static_cast<size_t>(row) < plan_.segments.size();
}

// ---- editing

EditorResponse SegmentEditorModel::add_cut() {
    int right = -1;
    const size_t holder = static_cast<size_t>(std::max(0, segment_index_at(plan_, position_ms_)));
    // The run handed to the history is half-open and names the one segment that holds the
    // position. `right` carries the result of split_at out of the lambda: a negative value means
    // no cut was made, otherwise it is the row to select.
    const bool cut = history_.edit_run(plan_, holder, holder + 1, [&](SegmentPlan& plan) {
        right = split_at(plan, position_ms_);
        return right >= 0;
    });
    if (!cut) return say(_translate("No cut added here"));
    return plan_edited(_translatef("Cut added at {time}", {{"time", timecode(position_ms_)}}), right);
}

EditorResponse SegmentEditorModel::mark_region_start() {
    // Only a time is remembered here; the plan and its undo history stay untouched until the
    // region's end is marked. Marking again simply replaces the earlier start.
    region_start_ms_ = position_ms_;
    return say(_translatef("Region start marked at {time}", {{"time", timecode(position_ms_)}}));
}

EditorResponse SegmentEditorModel::mark_region_end() {
    if (!region_start_ms_) return say(_translate("Mark a region start first"));
    if (*region_start_ms_ == position_ms_) return say(_translate("Region start and end are identical"));
    // The two marks may come in either order: a start at 5000 and an end at 2000 give the region
    // 2000 to 5000.
    const long long lower = std::min(*region_start_ms_, position_ms_);
    const long long upper = std::max(*region_start_ms_, position_ms_);
    // The mark is used up only once a region can be made. After the "identical" answer above it is
    // still there, so the user can move on and mark the end again.
    region_start_ms_.reset();
    // Every segment mark_region may cut or set lies from the one holding the
    // region's start to the one holding its end.
    const size_t first = static_cast<size_t>(std::max(0, segment_index_for_position(plan_, std::max(0LL, lower))));
    // The run stops before `last`, so the added one keeps the segment holding the region's end
    // inside it.
    const size_t last = static_cast<size_t>(std::max(0, segment_index_for_position(plan_, upper))) + 1;
    history_.edit_run(plan_, first, last, [&](SegmentPlan& plan) { return mark_region(plan, lower, upper, false); });
    // At `lower` itself two segments may meet, so the row to select is looked up one millisecond
    // later, inside the region: 2001 for a region from 2000 to 5000.
    return plan_edited(
        _translatef("Discard region created from {start} to {end}", {{"start", timecode(lower)}, {"end", timecode(upper)}}),
        segment_index_for_position(plan_, lower + 1));
}

EditorResponse SegmentEditorModel::toggle_keep(int selected) {
    if (!valid_row(selected)) return no_segment_selected();
    const size_t row = static_cast<size_t>(selected);
    // The namespace is spelled out because the member of the same name hides the free function
    // that changes the plan.
    history_.edit_run(plan_, row, row + 1, [&](SegmentPlan& plan) { return tovrelle::toggle_keep(plan, selected); });
    // Read after the edit, so the spoken state is the new one.
    const bool keep = plan_.segments[static_cast<size_t>(selected)].keep;
    return plan_edited(_translatef("Segment {index}: {state}", {{"index", std::to_string(selected + 1)},
                                                                {"state", _translate(keep ? N_("keep") : N_("discard"))}}),
                       selected);
}

EditorResponse SegmentEditorModel::merge_with_next(int selected) {
    if (!valid_row(selected)) return no_segment_selected();
    if (static_cast<size_t>(selected) + 1 == plan_.segments.size()) {
        return say(_translate("The last segment has no following cut to remove"));
    }
    const size_t row = static_cast<size_t>(selected);
    // Two segments become one, so the run covers both: rows 2 and 3 when the cut after row 2 is
    // removed. The merged segment takes the index of the first, which is why `selected` can still
    // be selected afterwards.
    history_.edit_run(plan_, row, row + 2, [&](SegmentPlan& plan) { return remove_boundary(plan, selected); });
    return plan_edited(_translate("Cut removed; segments merged"), selected);
}

EditorResponse SegmentEditorModel::move_boundary(int selected, bool start) {
    if (!valid_row(selected)) return no_segment_selected();
    // The moved cut lies between the selected segment and its neighbour on that side.
    const size_t row = static_cast<size_t>(selected);
    // The start of row 3 is shared with row 2, so the run is rows 2 and 3; its end is shared with
    // row 4, so the run is rows 3 and 4. Testing `row > 0` keeps the unsigned subtraction from
    // wrapping on the first row.
    const size_t first = start && row > 0 ? row - 1 : row;
    const bool moved = history_.edit_run(plan_, first, first + 2, [&](SegmentPlan& plan) {
        return start ? set_segment_start(plan, selected, position_ms_) : set_segment_end(plan, selected, position_ms_);
    });
    if (!moved) return say(_translate("This boundary cannot be moved here"));
    // The time to announce is read back from the plan, so it is the boundary as it now stands, not
    // merely the position that was asked for.
    const Segment& segment = plan_.segments[static_cast<size_t>(selected)];
    return plan_edited(_translatef("Boundary moved to {time}", {{"time", timecode(start ? segment.start_ms : segment.end_ms)}}),
                       selected);
}

EditorResponse SegmentEditorModel::move_segment_start(int selected) { return move_boundary(selected, true); }

EditorResponse SegmentEditorModel::move_segment_end(int selected) { return move_boundary(selected, false); }

EditorResponse SegmentEditorModel::undo() {
    // Undo gives back the plan only; the edit position and a pending region start keep their
    // values. The first row is selected because the row selected before may not exist in the
    // restored plan.
    if (!history_.undo(plan_)) return say(_translate("Nothing to undo"));
    return plan_edited(_translate("Undone"), 0);
}

EditorResponse SegmentEditorModel::redo() {
    if (!history_.redo(plan_)) return say(_translate("Nothing to redo"));
    return plan_edited(_translate("Redone"), 0);
}

// ---- projects and export

EditorResponse SegmentEditorModel::project_saved() {
    history_.mark_saved();
    EditorResponse response = say(_translate("Project saved"));
    response.status_message = _translate("Project saved.");
    return response;
}

EditorResponse SegmentEditorModel::project_read_started() {
    // Stays set until project_opened or project_read_failed clears it, so each started read must
    // end in one of these two calls.
    project_reading_ = true;
    EditorResponse response = say(_translate("Opening project"));
    response.status_message = _translate("Opening project...");
    return response;
}

// Only supplies the words: the flag is not tested here, so the caller decides when an open request
// is refused.
EditorResponse SegmentEditorModel::project_read_refused() const {
    return say(_translate("A project is still being opened, please wait"));
}

EditorResponse SegmentEditorModel::project_read_failed() {
    project_reading_ = false;
    return {};
}

EditorResponse SegmentEditorModel::project_opened(SegmentPlan opened) {
    project_reading_ = false;
    history_.replace_from_project(plan_, std::move(opened));
    return plan_edited(_translate("Project opened"), 0);
}

EditorResponse SegmentEditorModel::check_export() const {
    EditorResponse response;
    // An empty response means the export may go ahead. The problem is copied to the speech before
    // it is moved into the warning; the other order would leave nothing to speak.
    if (std::string problem = validate(plan_); !problem.empty()) {
        response.speech = problem;
        response.warning_title = _translate("Cannot export");
        response.warning_message = std::move(problem);
    }
    return response;
}

EditorResponse SegmentEditorModel::export_started() {
    // Starting an export marks the history as saved just as saving a project does.
    history_.mark_saved();
    return say(_translate("Export started"));
}

// ---- navigation

std::string SegmentEditorModel::position_announcement() const {
    const std::string time = timecode(position_ms_);
    const int index = segment_at_position();
    // Without a segment at the position only the time is announced; this test also keeps a
    // negative index away from the plan.
    if (index < 0) return time;
    const Segment& segment = plan_.segments[static_cast<size_t>(index)];
    return _translatef("{time} — segment {index} of {total}, {state}",
                       {{"time", time},
                        {"index", std::to_string(index + 1)},
                        {"total", std::to_string(plan_.segments.size())},
                        {"state", _translate(segment.keep ? N_("keep") : N_("discard"))}});
}

EditorResponse SegmentEditorModel::move_to(long long target_ms, bool playing) {
    // Callers may pass a target outside the media: a backward step of 1000 from 400 lands on 0,
    // and a typed time past the end lands on the end.
    position_ms_ = std::clamp(target_ms, 0LL, plan_.duration_ms);
    EditorResponse response;
    // Scrubbing replaces both the restart of playback and the position announcement. It does not
    // go through start_playback, so the anchor that Stop returns to and the last playhead are left
    // as they were.
    if (scrub_) {
        response.player.action = PlayerCommand::Action::scrub;
        response.player.ranges = {PlayRange{position_ms_, std::nullopt}};
        return response;
    }
    if (playing) {
        response = play_from_position();
        // Nothing left to hear in montage: that is what the user must hear.
        if (!response.speech.empty()) return response;
    }
    if (announce_position_) response.speech = position_announcement();
    return response;
}

EditorResponse SegmentEditorModel::backward(bool playing) {
    return move_to(position_ms_ - _STEP_CHOICES[static_cast<size_t>(step_index_)].ms, playing);
}

EditorResponse SegmentEditorModel::forward(bool playing) {
    return move_to(position_ms_ + _STEP_CHOICES[static_cast<size_t>(step_index_)].ms, playing);
}

EditorResponse SegmentEditorModel::previous_cut(bool playing) {
    return move_to(tovrelle::previous_cut(plan_, position_ms_), playing);
}

EditorResponse SegmentEditorModel::next_cut(bool playing) { return move_to(tovrelle::next_cut(plan_, position_ms_), playing); }

EditorResponse SegmentEditorModel::go_to_start(bool playing) { return move_to(0, playing); }

EditorResponse SegmentEditorModel::go_to_end(bool playing) { return move_to(plan_.duration_ms, playing); }

EditorResponse SegmentEditorModel::go_to_typed(const std::string& text, bool playing) {
    const auto target = parse_timecode(text);
    // A typed time that cannot be read leaves the position and the player alone; the same problem
    // is both spoken and put in a warning.
    if (!target) {
        EditorResponse response = say(_translate("Invalid time"));
        response.warning_title = _translate("Invalid time");
        response.warning_message = _translate("Please enter a valid time (HH:MM:SS.mmm).");
        return response;
    }
    return move_to(*target, playing);
}

EditorResponse SegmentEditorModel::go_to_segment(int selected, bool playing) {
    // Unlike play_current_segment and verify_cut, this does not fall back on the segment at the
    // position: without a valid row it only says so.
    if (!valid_row(selected)) return no_segment_selected();
    return move_to(plan_.segments[static_cast<size_t>(selected)].start_ms, playing);
}

EditorResponse SegmentEditorModel::silence_move(bool forward, bool playing) {
    const SilenceJump jump = silence_jump(silence_points_, silences_finished_, position_ms_, forward);
    if (!jump.target_ms) return say(_translate(jump.message));
    return move_to(*jump.target_ms, playing);
}

EditorResponse SegmentEditorModel::previous_silence(bool playing) { return silence_move(false, playing); }

EditorResponse SegmentEditorModel::next_silence(bool playing) { return silence_move(true, playing); }

EditorResponse SegmentEditorModel::set_step(int index) {
    // Finer and coarser steps pass an index one off without checking it. At either end the clamp
    // keeps the current step and its name is spoken again.
    step_index_ = std::clamp(index, 0, static_cast<int>(_STEP_CHOICES.size()) - 1);
    return say(_translatef("Step: {step}", {{"step", _translate(_STEP_CHOICES[static_cast<size_t>(step_index_)].label)}}));
}

EditorResponse SegmentEditorModel::finer_step() { return set_step(step_index_ - 1); }

EditorResponse SegmentEditorModel::coarser_step() { return set_step(step_index_ + 1); }

// ---- playback

EditorResponse SegmentEditorModel::start_playback(std::vector<PlayRange> ranges) {
    EditorResponse response;
    // `ranges` must not be empty, and its first start has to be read before the vector is moved
    // below. Setting the last playhead as well means that a pause before any progress report lands
    // on the start of this playback, not on a time left from an earlier one.
    play_anchor_ms_ = ranges.front().start_ms;
    last_playhead_ms_ = ranges.front().start_ms;
    response.player.action = PlayerCommand::Action::play;
    response.player.ranges = std::move(ranges);
    return response;
}

EditorResponse SegmentEditorModel::play_from_position() {
    if (!montage_) {
        // At the very end nothing is left to hear, so playback starts over from 0. The range has
        // no end, which lets it run on through discarded segments too.
        const long long start = position_ms_ >= plan_.duration_ms ? 0 : position_ms_;
        return start_playback({PlayRange{start, std::nullopt}});
    }
    auto ranges = montage_ranges(plan_, position_ms_);
    if (ranges.empty()) {
        // Speech in the response is how callers learn that nothing plays, so they must not
        // overwrite it. The stop order is needed because this is also reached while older sound is
        // still playing, from a move or a montage switch.
        EditorResponse response = say(_translate("Nothing to play (all discarded)"));
        response.player.action = PlayerCommand::Action::stop;
        return response;
    }
    EditorResponse response = start_playback(std::move(ranges));
    // Stop goes back to where the user pressed Play, even when the first kept
    // region starts later.
    play_anchor_ms_ = position_ms_;
    return response;
}

std::string SegmentEditorModel::transport(const char* msgid, Placeholders args) const {
    // With announcements off this gives an empty text, so callers can build their response the
    // same way in both cases.
    return announce_transport_ ? _translatef(msgid, args) : std::string();
}

EditorResponse SegmentEditorModel::play_or_stop(bool playing) {
    if (playing) {
        // Stop returns to the anchor: played from 10 s and stopped at 25 s, the position is 10 s
        // again. Pause would leave it at 25 s.
        position_ms_ = std::clamp(play_anchor_ms_, 0LL, plan_.duration_ms);
        EditorResponse response = say(transport(N_("Stopped, back at {time}"), {{"time", timecode(position_ms_)}}));
        response.player.action = PlayerCommand::Action::stop;
        return response;
    }
    const std::string announced = transport(montage_ ? N_("Playing the result") : N_("Playing"), {});
    EditorResponse response = play_from_position();
    // The announcement fills in only when playback really starts; otherwise it would hide the
    // message that everything is discarded.
    if (response.speech.empty()) response.speech = announced;
    return response;
}

EditorResponse SegmentEditorModel::pause_or_resume(bool playing) {
    if (!playing) return play_or_stop(false);
    // The player gets the same stop order as for Stop; what makes this a pause is that the
    // position moves to the last playhead, so the next Play goes on from there.
    position_ms_ = std::clamp(last_playhead_ms_, 0LL, plan_.duration_ms);
    EditorResponse response = say(transport(N_("Paused at {time}"), {{"time", timecode(position_ms_)}}));
    response.player.action = PlayerCommand::Action::stop;
    return response;
}

EditorResponse SegmentEditorModel::play_current_segment(int selected) {
    const int index = valid_row(selected) ? selected : segment_at_position();
    if (index < 0) return no_segment_selected();
    const Segment& segment = plan_.segments[static_cast<size_t>(index)];
    // The edit position moves to the segment's start as well, so later commands act from there.
    // The range below ends with the segment and does not look at montage mode, so a discarded
    // segment can be heard this way.
    position_ms_ = segment.start_ms;
    EditorResponse response = start_playback({PlayRange{segment.start_ms, segment.end_ms}});
    response.speech = transport(N_("Playing segment {index}"), {{"index", std::to_string(index + 1)}});
    return response;
}

EditorResponse SegmentEditorModel::set_montage(bool on, bool playing) {
    montage_ = on;
    EditorResponse response;
    if (playing) {
        // The new mode takes over from what is being heard.
        const long long position = position_ms_;
        // play_from_position starts at the edit position, so the playhead is put there for the
        // call and the real position restored afterwards. With the position at 10 s and sound at
        // 25 s, playback goes on from 25 s, the anchor becomes 25 s and the position is 10 s
        // again.
        position_ms_ = std::clamp(last_playhead_ms_, 0LL, plan_.duration_ms);
        response = play_from_position();
        play_anchor_ms_ = position_ms_;
        position_ms_ = position;
        if (!response.speech.empty()) return response;
    }
    response.speech = _translate(on ? N_("Montage mode on (discarded parts skipped)") : N_("Montage mode off (play everything)"));
    return response;
}

EditorResponse SegmentEditorModel::toggle_montage(bool playing) { return set_montage(!montage_, playing); }

EditorResponse SegmentEditorModel::set_scrub(bool on, bool playing) {
    scrub_ = on;
    EditorResponse response = say(_translate(on ? N_("Scrub on") : N_("Scrub off")));
    // Turning scrub off stops what is playing; turning it on sends the player no order.
    if (!on && playing) response.player.action = PlayerCommand::Action::stop;
    return response;
}

EditorResponse SegmentEditorModel::set_preview_audio(std::optional<int> ordinal, bool playing) {
    preview_audio_index_ = ordinal;
    EditorResponse response;
    // Playback is started again from the last playhead, which also becomes the new anchor for
    // Stop. Tracks are counted from 0 here and from 1 in the spoken text.
    if (playing) response = start_playback({PlayRange{std::clamp(last_playhead_ms_, 0LL, plan_.duration_ms), std::nullopt}});
    response.speech = ordinal ? _translatef("Preview audio track {number}", {{"number", std::to_string(*ordinal + 1)}})
                              : _translate("Default audio track");
    return response;
}

EditorResponse SegmentEditorModel::play_join(long long left, long long right) {
    std::vector<PlayRange> parts;
    // A removal that touches the start or the end of the media has sound on one side only.
    // Removing 10000 to 15000 from 60000 ms plays 8000 to 10000, then 15000 to 17000.
    if (left > 0) parts.push_back(PlayRange{std::max(0LL, left - VERIFY_CONTEXT_MS), left});
    if (right < plan_.duration_ms) parts.push_back(PlayRange{right, std::min(plan_.duration_ms, right + VERIFY_CONTEXT_MS)});
    EditorResponse response;
    // When the removal covers the whole media there is no part to play, and start_playback must
    // not be given an empty list.
    if (!parts.empty()) response = start_playback(std::move(parts));
    response.speech = transport(N_("Simulating join: {a} to {b}"), {{"a", timecode(left)}, {"b", timecode(right)}});
    return response;
}

EditorResponse SegmentEditorModel::verify_cut(int selected) {
    const int index = valid_row(selected) ? selected : segment_at_position();
    if (index < 0) return {};
    const auto& segments = plan_.segments;
    // An index outside the list counts as not discarded, which is what ends the two searches below
    // at the first and last segments.
    const auto discarded = [&](int i) { return i >= 0 && static_cast<size_t>(i) < segments.size() && !segments[static_cast<size_t>(i)].keep; };
    const auto run_start = [&](int i) {
        while (discarded(i - 1)) --i;
        return segments[static_cast<size_t>(i)].start_ms;
    };
    const auto run_end = [&](int i) {
        while (discarded(i + 1)) ++i;
        return segments[static_cast<size_t>(i)].end_ms;
    };
    const Segment& segment = segments[static_cast<size_t>(index)];
    // Neighbouring discarded segments are heard as one removal. With rows kept, discarded,
    // discarded, kept, each of the four gives the same join: the end of the first against the
    // start of the last. A kept segment with removals on both sides checks the one after it,
    // because that test comes first.
    if (!segment.keep) return play_join(run_start(index), run_end(index));
    if (discarded(index + 1)) return play_join(segment.end_ms, run_end(index + 1));
    if (discarded(index - 1)) return play_join(run_start(index - 1), segment.start_ms);

    // Nothing is removed next to this segment, so a plain stretch around its start is played. The
    // first segment uses its end instead, since no cut lies before it.
    const long long reference = index == 0 ? segment.end_ms : segment.start_ms;
    const long long from = std::max(0LL, reference - VERIFY_CONTEXT_MS);
    const long long to = std::min(plan_.duration_ms, reference + VERIFY_CONTEXT_MS);
    // The stretch is empty only when the media has no length, as both sides are then held at 0.
    if (to <= from) return say(_translate("No cut to check here"));
    EditorResponse response = start_playback({PlayRange{from, to}});
    response.speech = _translate("No removal here (continuous playback)");
    return response;
}

void SegmentEditorModel::on_playhead(long long position_ms) {
    // Only the playhead is recorded; the edit position follows it when the user pauses, not while
    // sound plays.
    last_playhead_ms_ = std::clamp(position_ms, 0LL, plan_.duration_ms);
}

// ---- options and silences

EditorResponse SegmentEditorModel::set_announce_transport(bool on) {
    announce_transport_ = on;
    return say(_translate(on ? N_("Playback announcements on") : N_("Playback announcements off")));
}

EditorResponse SegmentEditorModel::set_announce_position(bool on) {
    announce_position_ = on;
    return say(_translate(on ? N_("Position announcements on") : N_("Position announcements off")));
}

void SegmentEditorModel::silences_detected(SilenceDetectionResult result) {
    silence_points_ = std::move(result.points);
    // Set even when no silence was found, so that silence_jump is told the search is over;
    // status_text shows a count only if there are points.
    silences_finished_ = true;
}

}  // namespace tovrelle
