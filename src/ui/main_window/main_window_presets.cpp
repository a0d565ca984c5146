// Presets from the main window: the Presets buttons and the list's menu
// open the presets dialog over the current tab, and a preset chosen there is
// poured into the settings and, for its tag template, into the items.
#include <wx/choice.h>

#include "core/formats/formatting.h"
#include "core/presets/presets.h"
#include "ui/dialogs/presets_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/models/item_menu.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// The format a tab starts with before the user ever chose one.
std::string default_format_of(MediaKind kind) {
    switch (kind) {
        case MediaKind::audio: return "mp3";
        case MediaKind::image: return "jpeg";
        case MediaKind::video: break;
    }
    return "mp4";
}

}  // namespace

void MainWindow::on_open_presets(std::optional<std::vector<int>> target_rows) {
    if (run_.busy()) return;
    const std::string tab = media_kind_key(current_kind_);
    // With no files loaded the drop-down is empty: the tab's last choice.
    std::string format = _selected_format_key().value_or(settings_.last_format(tab));
    if (format.empty()) format = default_format_of(current_kind_);

    CurrentPresetState state;
    state.category = tab;
    state.format = format;
    state.settings = settings_.format_settings(format);
    switch (settings_.output_mode()) {
        case OutputMode::source: state.output_mode = "source"; break;
        case OutputMode::custom: state.output_mode = "custom"; break;
        case OutputMode::ask: state.output_mode = "ask"; break;
    }
    state.custom_output_path = settings_.custom_output_path();
    state.preserve_folder_structure = settings_.preserve_folder_structure();

    PresetsDialog dialog(this, std::move(state));
    if (dialog.ShowModal() != wxID_OK || !dialog.result_preset()) return;
    // The dialog's loop keeps the timers going: a run may have begun meanwhile.
    if (run_.busy()) return;
    _apply_preset(*dialog.result_preset(), target_rows);
}

void MainWindow::_apply_preset(const Preset& preset, const std::optional<std::vector<int>>& target_rows) {
    const std::string tab = media_kind_key(current_kind_);
    settings_ = SettingsStore(settings_store_with_preset(settings_.data(), preset, tab));
    save_settings();
    _update_formats_dropdown();

    size_t tagged = 0;
    if (!preset.metadata.empty()) {
        auto& items = media_.items(current_kind_);
        std::vector<int> rows;
        if (target_rows) {
            rows = rows_still_present(*target_rows, items.size());
        } else {
            for (size_t row = 0; row < items.size(); ++row) rows.push_back(static_cast<int>(row));
        }
        MediaListView* list = _list_view(current_kind_);
        for (const int row : rows) {
            MediaMetadata& item = items[static_cast<size_t>(row)];
            item.metadata_overrides = overrides_with_template(item.metadata_overrides, preset.metadata);
            _set_list_row(list, row, item);
        }
        tagged = rows.size();
    }

    const std::string label = build_format_label(preset.format, tab);
    if (tagged > 0) {
        _announce_status(trf("Preset \"{name}\" applied ({format}); metadata set on {count} file(s).",
                             {{"name", preset.name}, {"format", label}, {"count", std::to_string(tagged)}}));
    } else {
        _announce_status(trf("Preset \"{name}\" applied ({format}).", {{"name", preset.name}, {"format", label}}));
    }
}

}  // namespace tovrelle::ui
