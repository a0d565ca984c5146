// Presets from the main window: the Presets buttons and the list's menu
// open the presets dialog over the current tab, and a preset chosen there is
// poured into the settings and, for its tag template, into the items.
#include <wx/choice.h>

#include "core/formats/formatting.h"
#include "core/presets/presets.h"
#include "ui/models/presets_dialog_model.h"
#include "ui/dialogs/presets_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/models/preset_flow.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

void MainWindow::on_open_presets(std::optional<std::vector<int>> target_rows) {
    if (run_.busy()) return;
    const std::string tab = media_kind_key(current_kind_);
    // With no files loaded the drop-down is empty: the tab's last choice.
    const std::string format =
        presets_dialog_format(_selected_format_key(), settings_.last_format(tab), current_kind_);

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
        MediaListView* list = _list_view(current_kind_);
        const std::vector<int> rows = preset_template_rows(target_rows, items.size());
        for (const int row : rows) {
            MediaMetadata& item = items[static_cast<size_t>(row)];
            item.choices.metadata_overrides = overrides_with_template(item.choices.metadata_overrides, preset.metadata);
            _set_list_row(list, row, item);
        }
        tagged = rows.size();
    }
    _announce_status(wxString::FromUTF8(preset_applied_text(preset.name, build_format_label(preset.format, tab),
                                                            tagged)));
}

}  // namespace tovrelle::ui
