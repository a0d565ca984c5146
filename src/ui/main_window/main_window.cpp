/*
 * Builds the program's main frame and keeps what it shows in step with the listed media and the
 * running work. The constructor makes an empty-state panel, while the lists and conversion
 * controls wait for _ensure_content_panel. After that, _update_ui_state is the meeting point: it
 * reads media_ and run_, swaps the two panels and has _update_layout_strategy arrange the lists.
 * current_kind_ ties the parts together, since the visible tab, the format drop-down and the merge
 * button all follow it, so code that changes it has to refresh them afterwards. Format choices and
 * their settings go through settings_, which is written to disk as soon as the user confirms a
 * change here.
 */
#include "ui/main_window/main_window.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "core/app/app_info.h"
#include "core/batch/batch_manager.h"
#include "core/settings/config_file.h"
#include "core/base/utf8_path.h"
#include "core/formats/formatting.h"
#include "core/base/logger.h"
#include "core/app/speech.h"
#include "ui/widgets/accessibility.h"
#include "ui/main_window/file_list_panel.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/post_to_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/segment_editor/segment_editor_frame.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// Video leaves the switch and is returned at the end, so there is a result on every path, even for
// a value outside the three named kinds.
wxString tab_word(MediaKind kind) {
    switch (kind) {
        case MediaKind::audio: return tr("Audio");
        case MediaKind::image: return tr("Image");
        case MediaKind::video: break;
    }
    return tr("Video");
}

// Returns a reference to one of the shared key lists, not a copy. The order of that list becomes
// the order of the drop-down entries.
const std::vector<std::string>& format_keys_of(MediaKind kind) {
    switch (kind) {
        case MediaKind::audio: return AUDIO_OUTPUT_FORMAT_KEYS;
        case MediaKind::image: return IMAGE_OUTPUT_FORMAT_KEYS;
        case MediaKind::video: break;
    }
    return VIDEO_OUTPUT_FORMAT_KEYS;
}

}  // namespace

// The two callbacks given to editors_ capture this window. editors_ is the last member declared,
// so it is destroyed before the settings, lists and run state that those callbacks may reach.
MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, tr(APP_NAME), wxDefaultPosition, wxSize(950, 650)),
      external_paths_timer_(this),
      editors_(*this, EditorExports{[this](wxWindow* editor, const MediaMetadata& item, SegmentPlan& plan,
                                           const std::string& mode, const std::string& format_key,
                                           const Json& settings) {
                                        return _run_segment_export(editor, item, plan, mode, format_key, settings);
                                    },
                                    [this](wxWindow* parent, const MediaMetadata& item) {
                                        return _choose_export_format_settings(parent, item);
                                    }}) {
    settings_.load();
    // Taken straight after the load, so that a session which changes nothing compares equal later
    // and writes nothing.
    last_saved_settings_ = settings_.data();

    _build_menu_bar();
    _build_panels();
    // Has to come before the first _set_status, which returns without a trace when there is no
    // status bar.
    CreateStatusBar(1);
    _apply_accessible_names();

    _set_status(tr("Ready. Add files to begin."));
    // The empty window is all the first frame shows: the lists and the
    // conversion controls are built by the first thing that needs them (see
    // _ensure_content_panel), and not at all in a session that lists nothing.
    _update_ui_state();

    Centre();
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::on_close_window, this);
    // A char hook reaches the frame before the focused control gets the key, so window-wide keys
    // work from inside a list too.
    Bind(wxEVT_CHAR_HOOK, &MainWindow::on_char_hook, this);
    // Bound by the timer's id, so a tick from another timer owned by this frame would not arrive
    // here. Binding does not start the timer.
    Bind(wxEVT_TIMER, &MainWindow::_on_watcher_tick, this, external_paths_timer_.GetId());
}

// A run still going here is stopped and waited for by its manager, which
// owns its threads; calls it posted meanwhile find the window gone.
MainWindow::~MainWindow() { external_paths_timer_.Stop(); }

// A failure is logged and goes no further, so callers carry on as if nothing happened. The
// remembered copy moves forward only after a successful write; after a failed one the store still
// differs from it, and _save_settings_if_changed will try again.
void MainWindow::save_settings() {
    try {
        settings_.save();
        last_saved_settings_ = settings_.data();
    } catch (const std::exception& failure) {
        LOG_ERROR("Impossible d'enregistrer la configuration dans {} : {}", path_to_utf8(get_config_path()), failure.what());
    }
}

// Compares the whole store by value, so a setting changed and then put back before any save counts
// as unchanged.
void MainWindow::_save_settings_if_changed() {
    if (settings_.data() != last_saved_settings_) save_settings();
}

// Makes just the empty-state half of the window; content_panel_ stays null. Both halves end up in
// main_sizer_ with proportion 1, and a sizer gives no room to a hidden window, so whichever one is
// shown fills the frame.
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
    empty_message_->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    empty_add_files_button_ = new wxButton(empty_panel_, wxID_ANY, tr("&Add Files..."));
    empty_presets_button_ = new wxButton(empty_panel_, wxID_ANY, tr("&Presets..."));
    empty_add_files_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The controls must exist before the command runs, as its flow may reach them and their
        // pointers are null until then.
        _ensure_content_panel();
        on_add_files();
    });
    empty_presets_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        _ensure_content_panel();
        on_open_presets();
    });

    // This spacer and the one at the end share the spare height equally, which keeps the message
    // and buttons centred vertically.
    empty_sizer->AddStretchSpacer();
    empty_sizer->Add(empty_message_, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 20);
    empty_sizer->Add(empty_add_files_button_, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 10);
    empty_sizer->Add(empty_presets_button_, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 20);
    empty_sizer->AddStretchSpacer();
    empty_panel_->SetSizer(empty_sizer);

    main_sizer_->Add(empty_panel_, 1, wxEXPAND);
    main_panel_->SetSizer(main_sizer_);
}

// A non-null content_panel_ marks the work as done, so repeated calls cost nothing. Building comes
// first because the accessible names are set on the widgets it creates. The panel is still hidden
// on return; _update_ui_state shows it once files are listed.
void MainWindow::_ensure_content_panel() {
    if (content_panel_) return;
    _build_content_panel();
    main_sizer_->Add(content_panel_, 1, wxEXPAND);
    _apply_content_accessible_names();
    _bind_item_menu();
}

void MainWindow::_build_content_panel() {
    content_panel_ = new wxPanel(main_panel_);
    content_sizer_ = new wxBoxSizer(wxVERTICAL);

    // Neither the notebook nor the lists enter content_sizer_ here. It holds just the settings
    // box, so that _update_layout_strategy can later insert either of them at index 0, above the
    // box.
    notebook_ = new wxNotebook(content_panel_, wxID_ANY);
    notebook_->Hide();
    notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainWindow::on_page_changed, this);
    // One list per kind is made now and kept for good; later layouts move these same panels
    // around, so their rows survive a change of layout.
    for (const MediaKind kind : MEDIA_KINDS) {
        panels_[kind] = new FileListPanel(content_panel_);
        panels_[kind]->Hide();
    }

    settings_box_ = new wxStaticBox(content_panel_, wxID_ANY, tr("Conversion Settings"));
    auto* box_sizer = new wxStaticBoxSizer(settings_box_, wxVERTICAL);
    // The frame of the box is decoration, not a stop for Tab.
    settings_box_->DisableFocusFromKeyboard();

    auto* format_row = new wxBoxSizer(wxHORIZONTAL);
    convert_to_label_ = new wxStaticText(settings_box_, wxID_ANY, tr("Convert to:"));
    format_choice_ = new wxChoice(settings_box_, wxID_ANY);
    settings_button_ = new wxButton(settings_box_, wxID_ANY, tr("&Settings / Quality..."));
    presets_button_ = new wxButton(settings_box_, wxID_ANY, tr("&Presets..."));
    format_row->Add(convert_to_label_, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    format_row->Add(format_choice_, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    format_row->Add(settings_button_, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    format_row->Add(presets_button_, 0, wxALIGN_CENTRE_VERTICAL);
    box_sizer->Add(format_row, 0, wxEXPAND | wxALL, 5);

    // A range of 100 lets a percentage be used directly as the gauge's value.
    progress_gauge_ = new wxGauge(settings_box_, wxID_ANY, 100, wxDefaultPosition, wxSize(250, 20));
    progress_gauge_->Hide();
    box_sizer->Add(progress_gauge_, 0, wxEXPAND | wxALL, 5);
    progress_label_ = new wxStaticText(settings_box_, wxID_ANY, "");
    progress_label_->Hide();
    box_sizer->Add(progress_label_, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    const wxFont button_font(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    start_button_ = new wxButton(settings_box_, wxID_ANY, tr("&Start Conversion"));
    merge_button_ = new wxButton(settings_box_, wxID_ANY, tr("&Merge Files"));
    stop_button_ = new wxButton(settings_box_, wxID_ANY, tr("Stop"));
    for (auto* button : {start_button_, merge_button_, stop_button_}) button->SetFont(button_font);
    stop_button_->SetForegroundColour(wxColour(200, 0, 0));
    stop_button_->Hide();
    box_sizer->Add(start_button_, 0, wxEXPAND | wxALL, 5);
    box_sizer->Add(merge_button_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    box_sizer->Add(stop_button_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    content_sizer_->Add(box_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    content_panel_->SetSizer(content_sizer_);
    content_panel_->Hide();

    format_choice_->Bind(wxEVT_CHOICE, &MainWindow::on_format_changed, this);
    settings_button_->Bind(wxEVT_BUTTON, &MainWindow::on_open_settings, this);
    start_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_convert(); });
    stop_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_stop(); });
    merge_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_merge(); });
    presets_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_presets(); });
    // Nothing is listed yet to merge; _apply_merge_rule decides from here on.
    merge_button_->Disable();
}

void MainWindow::_apply_accessible_names() {
    set_accessible(main_panel_, tr("Main panel"));
    set_accessible(empty_panel_, tr("Empty file list panel"));
    set_accessible(empty_message_, tr("No files selected information"));
    set_accessible(empty_add_files_button_, tr("Add files"), tr("Open a file browser to add media files."));
    // The help beside the button is plain text, which a screen reader passes
    // over; the button has the focus in the empty window, so it carries it.
    wxString help = empty_message_->GetLabel();
    // The double break must go first. "selected.\n\nPress" becomes "selected. Press", whereas
    // replacing single breaks first would leave two spaces there.
    help.Replace("\n\n", " ");
    help.Replace("\n", " ");
    set_accessible_description(empty_add_files_button_, help);
    set_accessible(empty_presets_button_, tr("Manage presets"),
                   tr("Save, apply, import or export encoding presets."));
}

// Call only after _build_content_panel: indexing panels_ for a missing kind would insert a null
// pointer, and the list() call would then go through it.
void MainWindow::_apply_content_accessible_names() {
    const wxString list_tip =
        tr("Use arrows to browse files. Alt+Up/Down reorders the focused file. Press Delete to remove "
           "selected entries.");
    set_accessible(notebook_, tr("File categories"));
    set_accessible(convert_to_label_, tr("Convert to"));
    set_accessible(format_choice_, tr("Convert to"), tr("Select the target output format."));
    set_accessible(settings_button_, tr("Settings and quality"), tr("Open format-specific settings."));
    set_accessible(presets_button_, tr("Manage presets"), tr("Save, apply, import or export encoding presets."));
    set_accessible(progress_gauge_, tr("Conversion progress percentage"),
                   tr("Shows conversion progress from 0 to 100 percent."));
    set_accessible(progress_label_, tr("Conversion progress details"));
    set_accessible(start_button_, tr("Start conversion"));
    set_accessible(merge_button_, tr("Merge files"),
                   tr("Merge the listed files into one, using the selected output format."));
    set_accessible(stop_button_, tr("Stop conversion"));
    set_accessible(panels_[MediaKind::audio]->list(), tr("Audio files list"), list_tip);
    set_accessible(panels_[MediaKind::video]->list(), tr("Video files list"), list_tip);
    set_accessible(panels_[MediaKind::image]->list(), tr("Image files list"), list_tip);
}

void MainWindow::_set_status(const wxString& text) {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    if (bar->GetStatusText() == text) return;  // no event for an unchanged text
    bar->SetStatusText(text);
    expose_status_text(bar, text);
}

// The check for an unchanged text lives in _set_status and covers the bar alone. The text is
// spoken even when the bar already shows it, so repeating a command is still answered.
void MainWindow::_announce_status(const wxString& text) {
    _set_status(text);
    speak(text.utf8_string(), false);
}

// Brings the whole window in line with media_ and run_; call it after either changes. Building
// comes first, since the steps below use the controls. With no files and no run the controls may
// still be null, hence the later checks of content_panel_.
void MainWindow::_update_ui_state() {
    // Files or a run need the controls built after the first frame.
    if (!media_.empty() || run_.busy()) _ensure_content_panel();
    _apply_enable_rules();
    if (run_.busy()) {
        format_choice_->Disable();
        settings_button_->Disable();
        presets_button_->Disable();
        empty_presets_button_->Disable();
        return;  // the layout stays as it is during a run
    }
    // Also undoes the disabling done during a run, even if the list is empty by now.
    if (content_panel_) {
        format_choice_->Enable();
        settings_button_->Enable();
        presets_button_->Enable();
    }
    empty_presets_button_->Enable();

    if (!media_.empty()) {
        empty_panel_->Hide();
        // Comes before the merge rule because it may change current_kind_, which that rule reads.
        // It also runs while the panel may still be hidden, so the panel appears already arranged.
        _update_layout_strategy();
        content_panel_->Show();
        _apply_merge_rule();
        // Counts of zero are shown too: two audio files and one image give "2 audio, 0 video, 1
        // image file(s) loaded."
        _set_status(trf("{audio_count} audio, {video_count} video, {image_count} image file(s) loaded.",
                        {{"audio_count", std::to_string(media_.count(MediaKind::audio))},
                         {"video_count", std::to_string(media_.count(MediaKind::video))},
                         {"image_count", std::to_string(media_.count(MediaKind::image))}}));
    } else {
        if (content_panel_) {
            content_panel_->Hide();
            merge_button_->Disable();
        }
        empty_panel_->Show();
        // Posted so the focus lands after the window is shown and laid out.
        post_to_window(this, [this] {
            // Checked again because files may have been added between the posting and this call,
            // and the focus must not go to a hidden button.
            if (empty_panel_->IsShown()) empty_add_files_button_->SetFocus();
        });
        _set_status(tr("No files loaded."));
    }
    // Showing and hiding panels does not resize them; the sizer has to run again for the visible
    // one to take the space.
    main_panel_->Layout();
    Refresh();
}

// Depends on both the current kind and its items, so it must run again after a tab change as well
// as after a change to the list.
void MainWindow::_apply_merge_rule() {
    merge_button_->Enable(merge_possible(current_kind_, media_.items(current_kind_)));
}

// Takes the old arrangement fully apart, then rebuilds it from the kinds present: two or more
// share the notebook, a single one sits directly in the panel without tabs. Detach and RemovePage
// let go of a window without destroying it, which is what allows the lists to be reused. With no
// kinds present, no list is placed and current_kind_ stays as it was.
void MainWindow::_update_layout_strategy() {
    // Moving a list between the notebook and the panel takes the focus away
    // from it, and GTK gives it to nothing; it goes back to the same row.
    const FocusPlace focus = _focus_place();
    notebook_->Hide();
    for (const auto& [kind, panel] : panels_) panel->Hide();
    if (content_sizer_->GetItem(notebook_)) content_sizer_->Detach(notebook_);
    for (const auto& [kind, panel] : panels_)
        if (content_sizer_->GetItem(panel)) content_sizer_->Detach(panel);
    while (notebook_->GetPageCount() > 0) notebook_->RemovePage(0);

    const std::vector<MediaKind> present = media_.kinds_present();
    // on_page_changed turns a page number into a kind through this copy, so it must keep the same
    // order as the pages added below.
    tab_order_ = present;

    if (present.size() >= 2) {
        int current_page = -1;
        for (size_t i = 0; i < present.size(); ++i) {
            FileListPanel* panel = panels_[present[i]];
            // A notebook page has to be a child of the notebook, and the list may still belong to
            // content_panel_.
            panel->Reparent(notebook_);
            notebook_->AddPage(panel, tab_word(present[i]) + " (" + std::to_string(media_.count(present[i])) + ")");
            panel->Show();
            if (present[i] == current_kind_) current_page = static_cast<int>(i);
        }
        notebook_->Show();
        content_sizer_->Insert(0, notebook_, 1, wxEXPAND | wxALL, 5);
        // The kind shown before is gone, so the first page takes over. If audio and image remain,
        // in that order, a current kind of image gives page 1, while video is not found and gives
        // page 0, audio.
        if (current_page < 0) {
            current_page = 0;
            current_kind_ = present[0];
        }
        // ChangeSelection, unlike SetSelection, sends no page-changed event, so a rebuild is not
        // reported as a tab the user picked.
        notebook_->ChangeSelection(static_cast<size_t>(current_page));
    } else if (present.size() == 1) {
        current_kind_ = present[0];
        FileListPanel* panel = panels_[present[0]];
        // Removing a page leaves the notebook as its parent, and the notebook is hidden here; the
        // list would stay invisible without this move.
        panel->Reparent(content_panel_);
        panel->Show();
        content_sizer_->Insert(0, panel, 1, wxEXPAND | wxALL, 10);
    }
    content_panel_->Layout();
    // Waits until current_kind_ is settled above, as the entries depend on it.
    _update_formats_dropdown();
    if (focus.list) _restore_focus(focus);
}

void MainWindow::on_page_changed(wxCommandEvent& event) {
    const int page = notebook_->GetSelection();
    // Without a selected page the number is -1, and the kind is then left alone. The drop-down and
    // merge button below are refreshed from whichever kind results.
    if (page >= 0 && static_cast<size_t>(page) < tab_order_.size()) current_kind_ = tab_order_[page];
    _update_formats_dropdown();
    _apply_merge_rule();
    _set_status(trf("{tab} tab selected.", {{"tab", tab_word(current_kind_).utf8_string()}}));
    // Lets the notebook's own handling of the page change continue.
    event.Skip();
}

// format_keys_ and the visible entries are filled in step, so entry i stands for key i;
// _selected_format_key relies on this. If the remembered format is not among the keys, selection
// stays 0 and the first entry is chosen. A format with a summary shows it in brackets after its
// label.
void MainWindow::_update_formats_dropdown() {
    format_keys_ = format_keys_of(current_kind_);
    const std::string last_key = settings_.last_format(media_kind_key(current_kind_));
    wxArrayString entries;
    int selection = 0;
    for (size_t i = 0; i < format_keys_.size(); ++i) {
        const std::string& key = format_keys_[i];
        std::string text = build_format_label(key, media_kind_key(current_kind_));
        const std::string summary = settings_.format_summary(key);
        if (!summary.empty()) text += " [" + summary + "]";
        entries.Add(wxString::FromUTF8(text));
        if (key == last_key) selection = static_cast<int>(i);
    }
    format_choice_->Set(entries);
    // Set clears the selection, so it is put back afterwards. Doing this in code raises no choice
    // event, so on_format_changed does not run and nothing is saved.
    format_choice_->SetSelection(selection);
    set_accessible_name(format_choice_, tr("Convert to"));
}

// Gives none when nothing is selected or the index lies past format_keys_; callers then return
// without acting.
std::optional<std::string> MainWindow::_selected_format_key() const {
    const int selection = format_choice_->GetSelection();
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= format_keys_.size()) return std::nullopt;
    return format_keys_[static_cast<size_t>(selection)];
}

void MainWindow::on_format_changed(wxCommandEvent&) {
    const auto key = _selected_format_key();
    if (!key) return;
    // Stored per kind, so choosing an audio format leaves the remembered image and video formats
    // untouched.
    settings_.set_last_format(media_kind_key(current_kind_), *key);
    save_settings();
    set_accessible_name(format_choice_, tr("Convert to"));
    _announce_status(trf("Output format selected: {format}",
                    {{"format", format_choice_->GetStringSelection().utf8_string()}}));
}

void MainWindow::on_open_settings(wxCommandEvent&) {
    const auto key = _selected_format_key();
    if (!key) return;
    const wxString label = wxString::FromUTF8(build_format_label(*key, media_kind_key(current_kind_)));
    // The dialog starts from the stored settings of this format, and the store changes only after
    // OK; cancelling leaves everything as it was.
    SettingsDialog dialog(this, label, current_kind_ == MediaKind::video, settings_.format_settings(*key), *key);
    if (dialog.ShowModal() != wxID_OK) return;
    settings_.set_format_settings(*key, dialog.get_settings());
    save_settings();
    // Must follow the store update, because the bracketed summaries are read back from settings_.
    _update_formats_dropdown();
    _set_status(trf("Settings updated for format: {format}", {{"format", label.utf8_string()}}));
}

}  // namespace tovrelle::ui
