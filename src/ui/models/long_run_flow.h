#pragma once
// The window-free decisions of the merge and the re-joined cut: where their
// output is proposed, under which name, and what their end shows. The
// window only opens the dialogs and shows what these say.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/i18n.h"
#include "core/base/utf8_path.h"
#include "core/convert/conversion_naming.h"
#include "core/convert/long_task.h"
#include "core/settings/program_settings_store.h"
#include "core/media/probe.h"
#include "ui/models/media_kind.h"

namespace tovrelle::ui {

// What a merge joins: the list's items in the order the user set, less
// those with a cue sheet (their tracks are no single chapter). The image
// tab merges the video list, as the window's other tabs do.
inline MediaKind merge_source_kind(MediaKind current) {
    return current == MediaKind::audio ? MediaKind::audio : MediaKind::video;
}
inline std::vector<MediaMetadata> mergeable_items(const std::vector<MediaMetadata>& items) {
    std::vector<MediaMetadata> kept;
    for (const MediaMetadata& item : items)
        if (!item.cue_sheet) kept.push_back(item);
    return kept;
}
// Merge Files is offered on the audio and video tabs with two items to join.
inline bool merge_possible(MediaKind current, const std::vector<MediaMetadata>& current_items) {
    return current != MediaKind::image && mergeable_items(current_items).size() >= 2;
}
// Why Merge Files cannot start, by the same rule that greys the button out;
// empty when it can.
inline std::string merge_refusal(MediaKind current, const std::vector<MediaMetadata>& current_items) {
    return merge_possible(current, current_items) ? std::string() : _translate("At least 2 files are required to merge.");
}

// The folder a file lies in; the process's folder when the path has none.
inline std::filesystem::path folder_of(const std::filesystem::path& file) {
    if (file.has_parent_path()) return file.parent_path();
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

// Where a merge proposes its output, by output_mode. `asks` is set when the
// user picks the folder first ("ask"); a custom folder that is gone falls
// back to the first item's folder without a word, since the save dialog
// that follows shows where the file goes anyway.
struct MergeFolder {
    bool asks = false;
    std::filesystem::path folder;
};
inline MergeFolder merge_output_folder(const OutputFolderChoice& choice, const std::filesystem::path& first_item) {
    switch (choice.kind) {
        case OutputFolderChoice::Kind::custom: return {false, choice.folder};
        case OutputFolderChoice::Kind::ask: return {true, {}};
        default: return {false, folder_of(first_item)};
    }
}

// The re-joined cut goes beside its source, or in the custom folder when
// that exists; "ask" asks nothing more, the save dialog serves.
inline std::filesystem::path cut_output_folder(const OutputFolderChoice& choice, const std::filesystem::path& source) {
    if (choice.kind == OutputFolderChoice::Kind::custom) return choice.folder;
    return folder_of(source);
}

inline std::string merge_proposed_name(const std::string& format_key) {
    return "merged." + get_output_extension(format_key);
}

// "Lecture.mp4" exported as MP3: "Lecture (cut).mp3".
inline std::string cut_proposed_name(const std::filesystem::path& source, const std::string& format_key) {
    return path_to_utf8(source.stem()) + " (cut)." + get_output_extension(format_key);
}

enum class LongRunKind { merge, cut };

// The starting text of the busy state, and what each percentage shows.
inline std::string long_run_start_text(LongRunKind kind) {
    return kind == LongRunKind::merge ? _translate("Merging files...") : _translate("Cutting...");
}
inline std::string long_run_progress_text(LongRunKind kind, int percent) {
    return long_run_start_text(kind) + " " + std::to_string(percent) + "%";
}

// What the end of a merge or cut shows: a box (none when `box_text` is
// empty) and the status bar's text.
struct LongRunEnding {
    std::string box_text;
    std::string box_title;
    bool error = false;
    std::string status;
};
inline LongRunEnding long_run_ending(LongRunKind kind, const TaskOutcome& outcome) {
    const bool merge = kind == LongRunKind::merge;
    if (outcome.success) {
        const std::string done = merge ? _translate("Merge complete.") : _translate("Cut complete.");
        return {done, _translate("Success"), false, done};
    }
    if (outcome.stopped) return {"", "", false, _translate("Stop requested.")};
    const std::string failed = merge ? _translate("Merge failed.") : _translate("Cut failed.");
    return {outcome.message.empty() ? failed : failed + "\n" + outcome.message, _translate("Error"), true, failed};
}

}  // namespace tovrelle::ui
