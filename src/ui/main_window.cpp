/*
 * Builds the frame with its empty-list page and keeps the settings in memory and on disk. The
 * constructor reads the settings first, then makes the panels and the status bar, and only then
 * gives names and status text to them. _update_ui_state is the common last step: it picks what is
 * shown, posts the focus and lays the panel out again.
 */
#include "ui/main_window.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "core/app_info.h"
#include "core/debug_session.h"
#include "core/formatting.h"
#include "core/logger.h"
#include "ui/accessibility.h"
#include "ui/text.h"

namespace tovrelle::ui {
namespace {

// Maps compare equal whatever their member order; order carries no meaning.
bool same_settings(const Json& a, const Json& b) {
    // The trip through text turns both values into plain nlohmann::json, which sorts object keys,
    // so {"a":1,"b":2} equals {"b":2,"a":1}. The order inside arrays still counts.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

}  // namespace

MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, tr(APP_NAME), wxDefaultPosition, wxSize(950, 650)) {
    config_path = get_config_path();
    _load_config();

    audio_formats_keys = AUDIO_OUTPUT_FORMAT_KEYS;
    video_formats_keys = VIDEO_OUTPUT_FORMAT_KEYS;
    image_formats_keys = IMAGE_OUTPUT_FORMAT_KEYS;
    current_tab = "audio";
    _tab_order.clear();

    _build_panels();
    CreateStatusBar(1);
    _apply_accessible_names();

    _set_status(tr("Ready. Add files to begin."));
    _update_ui_state();

    Centre();
}

void MainWindow::_load_config() {
    settings_store = build_default_settings_store();
    const Json raw = load_raw_config();
    if (raw.empty()) return;  // nothing stored yet: defaults, written only when changed
    settings_store = normalize_settings_store(raw);
    // The stored file is rewritten only when normalizing changed a value; a mere difference in key
    // order leaves it alone.
    if (!same_settings(settings_store, raw)) _save_config();
}

void MainWindow::_save_config() {
    try {
        // A failed write is logged and goes no further, so callers are not told and the settings
        // in memory stay in use.
        save_raw_config(settings_store);
    } catch (const std::exception&) {
        LOG_ERROR("Unable to save configuration to {}", config_path.string());
    }
}

void MainWindow::_build_panels() {
    main_panel_ = new wxPanel(this);
    main_sizer_ = new wxBoxSizer(wxVERTICAL);

    empty_panel_ = new wxPanel(main_panel_);
    auto* empty_sizer = new wxBoxSizer(wxVERTICAL);
    empty_message_ = new wxStaticText(
        empty_panel_, wxID_ANY,
        tr("No files selected.\n\nPress Ctrl+O to add files,\npress Ctrl+V to paste copied "
           "files,\nor use File > Add Folder."),
        wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    empty_message_->SetFont(
        wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    empty_add_files_button_ = new wxButton(empty_panel_, wxID_ANY, tr("&Add Files..."));
    empty_presets_button_ = new wxButton(empty_panel_, wxID_ANY, tr("&Presets..."));
    // Presets are not available yet; the button keeps its place and name.
    empty_presets_button_->Disable();

    // This spacer and its twin at the end share the spare height equally, which keeps the group
    // vertically centred.
    empty_sizer->AddStretchSpacer();
    empty_sizer->Add(empty_message_, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 20);
    empty_sizer->Add(empty_add_files_button_, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 10);
    empty_sizer->Add(empty_presets_button_, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 20);
    empty_sizer->AddStretchSpacer();
    empty_panel_->SetSizer(empty_sizer);

    main_sizer_->Add(empty_panel_, 1, wxEXPAND);
    main_panel_->SetSizer(main_sizer_);
}

void MainWindow::_apply_accessible_names() {
    set_accessible(main_panel_, tr("Main panel"));
    set_accessible(empty_panel_, tr("Empty file list panel"));
    set_accessible(empty_message_, tr("No files selected information"));
    set_accessible(empty_add_files_button_, tr("Add files"),
                   tr("Open a file browser to add media files."));
    set_accessible(empty_presets_button_, tr("Manage presets"),
                   tr("Save, apply, import or export encoding presets."));
}

void MainWindow::_set_status(const wxString& text) {
    wxStatusBar* bar = GetStatusBar();
    // Before CreateStatusBar has run there is no bar, and the text is dropped.
    if (!bar) return;
    bar->SetStatusText(text);
    expose_status_text(bar, text);
}

bool MainWindow::_has_any_media() const { return false; }

void MainWindow::_update_ui_state() {
    // During a conversion nothing is touched, neither focus, status text nor layout.
    if (is_converting) return;
    if (!_has_any_media()) {
        empty_panel_->Show();
        // Posted so the focus lands after the window is shown and laid out.
        CallAfter([this] {
            // Visibility is tested when the posted call runs, since the panel may have been hidden
            // in the meantime.
            if (empty_panel_->IsShown()) empty_add_files_button_->SetFocus();
        });
        _set_status(tr("No files loaded."));
    }
    main_panel_->Layout();
    Refresh();
}

}  // namespace tovrelle::ui
