#pragma once
// The lists' context menu as data: which entries a row offers for the list,
// the item and the chosen format, and on which rows the chosen action acts.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/base/i18n.h"
#include "core/formats/formatting.h"
#include "ui/models/media_kind.h"

namespace tovrelle::ui {

enum class ItemAction {
    move_up,
    move_down,
    split_embedded_cue,
    convert_single_file,
    manage_tracks,
    choose_audio_track,
    preview_tracks,
    edit_metadata,
    output_settings,
    reset_output_settings,
    cut_split,
    manage_presets,
};

struct ItemMenuEntry {
    ItemAction action;
    // msgid; when `counted` the label takes the target count as {count}.
    const char* label;
    bool counted = false;
    const char* accelerator = "";  // shown after the label, as the menu shows it
    bool enabled = true;
    bool separator_before = false;

    bool operator==(const ItemMenuEntry&) const = default;
};

// What the menu is decided from: the list, the row's item, the drop-down's
// format and the rows the actions will act on.
struct ItemMenuFacts {
    MediaKind tab = MediaKind::audio;
    int row = 0;
    int row_count = 1;
    std::string format_key;
    int target_count = 1;
    bool any_target_has_output_override = false;

    bool has_embedded_cue = false;
    bool has_cue_sheet = false;
    bool has_cue_error = false;
    bool has_video = false;
    bool is_image = false;
    int audio_track_count = 0;
    double duration = 0.0;
};

inline ItemMenuFacts item_menu_facts(const MediaMetadata& item) {
    ItemMenuFacts facts;
    facts.has_embedded_cue = item.has_embedded_cue;
    facts.has_cue_sheet = item.cue_sheet != nullptr;
    facts.has_cue_error = !item.cue_error.empty();
    facts.has_video = item.has_video;
    facts.is_image = item.is_image;
    facts.audio_track_count = static_cast<int>(item.audio_tracks.size());
    facts.duration = item.duration;
    return facts;
}

// The entries in menu order.
inline std::vector<ItemMenuEntry> build_item_menu(const ItemMenuFacts& facts) {
    std::vector<ItemMenuEntry> menu;
    const bool many = facts.target_count > 1;
    const bool av_tab = facts.tab == MediaKind::audio || facts.tab == MediaKind::video;
    bool separator = false;  // the next entry starts a group
    auto add = [&](ItemAction action, const char* plain, const char* counted_label, bool enabled = true,
                   const char* accelerator = "") {
        const bool use_count = counted_label && many;
        menu.push_back({action, use_count ? counted_label : plain, use_count, accelerator, enabled, separator});
        separator = false;
    };

    add(ItemAction::move_up, N_("Move Up"), nullptr, facts.row > 0, "Alt+Up");
    add(ItemAction::move_down, N_("Move Down"), nullptr, facts.row < facts.row_count - 1, "Alt+Down");

    if (facts.tab == MediaKind::audio && facts.has_embedded_cue) {
        separator = true;
        if (facts.has_cue_sheet) add(ItemAction::convert_single_file, N_("Convert as a Single File"), nullptr);
        else add(ItemAction::split_embedded_cue, N_("Split by Embedded Cue Sheet"), nullptr);
    }

    const bool show_tracks = facts.tab == MediaKind::video && facts.has_video &&
                             (facts.format_key == "mp4" || facts.format_key == "mkv");
    const auto& audio_keys = AUDIO_OUTPUT_FORMAT_KEYS;
    const bool audio_format =
        std::find(audio_keys.begin(), audio_keys.end(), facts.format_key) != audio_keys.end();
    const bool show_audio_track =
        facts.tab == MediaKind::video && audio_format && facts.has_video && facts.audio_track_count > 1;
    const bool show_metadata = av_tab;
    if (show_tracks || show_audio_track || show_metadata) separator = true;
    if (show_tracks) add(ItemAction::manage_tracks, N_("Manage Tracks..."), N_("Manage Tracks ({count} files)..."));
    if (show_audio_track)
        add(ItemAction::choose_audio_track, N_("Choose Audio Track..."), N_("Choose Audio Track ({count} files)..."));
    if (show_metadata) {
        if (show_tracks || show_audio_track) separator = true;
        if (facts.has_cue_sheet) {
            if (!facts.has_cue_error) add(ItemAction::preview_tracks, N_("Preview Tracks..."), nullptr);
        } else {
            add(ItemAction::edit_metadata, N_("Edit Metadata..."), N_("Edit Metadata ({count} files)..."));
        }
        separator = true;
        add(ItemAction::output_settings, N_("Output Settings..."), N_("Output Settings ({count} files)..."));
        if (facts.any_target_has_output_override)
            add(ItemAction::reset_output_settings, N_("Reset Output Settings"), nullptr);
    }

    if (av_tab && !facts.has_cue_sheet && !facts.is_image && facts.duration > 0) {
        separator = true;
        add(ItemAction::cut_split, N_("Cut / Split..."), nullptr);
    }

    separator = true;
    add(ItemAction::manage_presets, N_("Manage Presets..."), nullptr);
    return menu;
}

// The rows an action of the menu acts on, ascending. `selected_now`: the
// rows selected when the menu opens; `right_click_snapshot`: the rows that
// were selected before the right-click that opened this very menu narrowed
// the selection (empty for a menu opened otherwise).
inline std::vector<int> resolve_target_rows(int menu_row, std::vector<int> selected_now,
                                            std::vector<int> right_click_snapshot) {
    std::vector<int> candidates = selected_now.size() > 1 ? std::move(selected_now) : std::move(right_click_snapshot);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const bool holds_row = std::binary_search(candidates.begin(), candidates.end(), menu_row);
    if (candidates.size() > 1 && holds_row) return candidates;
    return {menu_row};
}

// Rows of `rows` still inside a list of `count` rows.
inline std::vector<int> rows_still_present(const std::vector<int>& rows, size_t count) {
    std::vector<int> present;
    for (const int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < count) present.push_back(row);
    return present;
}

}  // namespace tovrelle::ui
