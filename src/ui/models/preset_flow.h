#pragma once
// What the main window and the presets dialog decide around a preset
// without a window: the template fields of a tab, the proposed export file
// name, the format the dialog starts from, the rows a template goes on and
// the text that says a preset was applied.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/i18n.h"
#include "core/formats/formatting.h"
#include "core/media/metadata_edit.h"
#include "ui/models/media_kind.h"

namespace tovrelle::ui {

// The tags a preset of the tab can set on every file; none for images.
inline const MetadataFieldList* preset_template_fields(const std::string& category) {
    if (category == "audio") return &AUDIO_BATCH_FIELDS;
    if (category == "video") return &VIDEO_SERIES_BATCH_FIELDS;
    return nullptr;
}

// "<name>_presets.json". A character that separates folders, or that some
// systems refuse in a file name, becomes "_": the name proposes a file, not
// a place.
inline std::string proposed_export_file_name(std::string preset_name) {
    for (char& c : preset_name)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return preset_name + "_presets.json";
}

// The format the dialog saves from: the drop-down's, else the tab's stored
// choice, else the tab's first-run format.
inline std::string presets_dialog_format(const std::optional<std::string>& selected, const std::string& stored,
                                         MediaKind kind) {
    if (selected && !selected->empty()) return *selected;
    if (!stored.empty()) return stored;
    // A tab's first-run format is the first of its list.
    switch (kind) {
        case MediaKind::audio: return AUDIO_OUTPUT_FORMAT_KEYS.front();
        case MediaKind::image: return IMAGE_OUTPUT_FORMAT_KEYS.front();
        case MediaKind::video: break;
    }
    return VIDEO_OUTPUT_FORMAT_KEYS.front();
}

// The rows a template goes on: the target rows still in a list of `count`
// rows, or every row when there are no target rows.
inline std::vector<int> preset_template_rows(const std::optional<std::vector<int>>& target_rows, size_t count) {
    std::vector<int> rows;
    if (target_rows) {
        for (const int row : *target_rows)
            if (row >= 0 && static_cast<size_t>(row) < count) rows.push_back(row);
        return rows;
    }
    for (size_t row = 0; row < count; ++row) rows.push_back(static_cast<int>(row));
    return rows;
}

// The status after applying; `tagged`: the items its template went on.
inline std::string preset_applied_text(const std::string& name, const std::string& format_label, size_t tagged) {
    if (tagged > 0)
        return _translatef("Preset \"{name}\" applied ({format}); metadata set on {count} file(s).",
                           {{"name", name}, {"format", format_label}, {"count", std::to_string(tagged)}});
    return _translatef("Preset \"{name}\" applied ({format}).", {{"name", name}, {"format", format_label}});
}

}  // namespace tovrelle::ui
