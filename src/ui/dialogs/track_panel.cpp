/*
 * Shows the tracks of one type in a check list, with controls below it that edit the current row.
 * A TrackPanelModel holds the data: the handlers write a change into it and redraw the affected
 * rows from it. The keep flags can also be flipped inside the list, so they are copied back from
 * the check boxes before a move or a read. List rows and model entries share their indices, and
 * current_ is such an index, empty while nothing is selected.
 */
#include "ui/dialogs/track_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include "core/app/speech.h"
#include "core/base/i18n.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/text.h"
#include "ui/widgets/track_check_list.h"

namespace tovrelle::ui {
namespace {

// Returns the untranslated text, which N_ only marks for extraction; _name_controls() passes it
// through tr(). A type other than video or audio gets the subtitle name.
const char* list_name_msgid(const std::string& track_type) {
    if (track_type == "video") return N_("Video tracks list");
    if (track_type == "audio") return N_("Audio tracks list");
    return N_("Subtitle tracks list");
}

// The order must match the columns that _build() declares after the Keep column: number, codec,
// language, title, flags.
std::vector<wxString> cells(const TrackRowTexts& texts) {
    return {wxString::FromUTF8(texts.number), wxString::FromUTF8(texts.codec), wxString::FromUTF8(texts.language),
            wxString::FromUTF8(texts.title), wxString::FromUTF8(texts.flags)};
}

}  // namespace

TrackPanel::TrackPanel(wxWindow* parent, const TrackEntries& track_entries, const std::string& track_type)
    : wxPanel(parent, wxID_ANY),
      model_(track_entries, track_type),
      languages_(sorted_language_choices()),
      shown_dispositions_(visible_dispositions(track_type)) {
    // _build() reads languages_ and shown_dispositions_, so both are filled in the initialiser
    // list; the three calls after it need the controls it creates.
    _build();
    _name_controls();
    _fill_list();
    _clear_details();
    // The first track is the current one from the start: its details and
    // the Move buttons are live, and Tab from the list reaches them.
    if (model_.size() > 0) {
        // current_ is set by hand rather than left to a selection event, because _show_details()
        // does nothing without it.
        list_->select_only(0);
        current_ = 0;
        _show_details();
    }
}

void TrackPanel::_build() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    list_ = new TrackCheckList(this, tr("Keep"),
                               {{tr("#"), 40}, {tr("Codec"), 90}, {tr("Lang"), 100}, {tr("Title"), 200},
                                {tr("Flags"), 260}});
    sizer->Add(list_, 1, wxEXPAND | wxALL, 5);

    auto* moves = new wxBoxSizer(wxHORIZONTAL);
    move_up_ = new wxButton(this, wxID_ANY, tr("Move Up") + tr(" (Ctrl+Up)"));
    move_down_ = new wxButton(this, wxID_ANY, tr("Move Down") + tr(" (Ctrl+Down)"));
    moves->Add(move_up_, 0, wxRIGHT, 5);
    moves->Add(move_down_);
    sizer->Add(moves, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, tr("Track Settings"));
    wxWindow* box_parent = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    language_label_ = new wxStaticText(box_parent, wxID_ANY, tr("Language:"));
    language_ = new wxChoice(box_parent, wxID_ANY);
    // Entries are appended in the order of languages_, so a position in the drop-down is also an
    // index into that vector. _show_details() and _on_language_or_title_changed() rely on this.
    for (const auto& language : languages_) language_->Append(wxString::FromUTF8(language.name));
    title_label_ = new wxStaticText(box_parent, wxID_ANY, tr("Track Title:"));
    title_ = new wxTextCtrl(box_parent, wxID_ANY);
    grid->Add(language_label_, 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(language_, 1, wxEXPAND);
    grid->Add(title_label_, 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(title_, 1, wxEXPAND);
    box->Add(grid, 0, wxEXPAND | wxALL, 5);

    attributes_label_ = new wxStaticText(box_parent, wxID_ANY, tr("Attributes:"));
    box->Add(attributes_label_, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    auto* flags = new wxWrapSizer(wxHORIZONTAL);
    for (const auto& name : shown_dispositions_) {
        auto* check = new wxCheckBox(box_parent, wxID_ANY, wxString::FromUTF8(disposition_label(name)));
        flags->Add(check, 0, wxALL, 5);
        flag_boxes_[name] = check;
        // The lambda keeps its own copy of the name, which is the key that finds the box again in
        // flag_boxes_.
        check->Bind(wxEVT_CHECKBOX, [this, name](wxCommandEvent&) { _on_disposition_toggled(name); });
    }
    box->Add(flags, 0, wxEXPAND | wxALL, 5);
    sizer->Add(box, 0, wxEXPAND | wxALL, 5);
    SetSizer(sizer);

    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &TrackPanel::_on_selection_changed, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &TrackPanel::_on_row_activated, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &TrackPanel::_on_value_changed, this);
    list_->Bind(wxEVT_KEY_DOWN, &TrackPanel::_on_list_key, this);
    // Key events do not propagate to parent windows. Where the control shows its rows in an inner
    // window, the handler has to be bound there too, or the shortcuts would not reach it.
    if (list_->GetMainWindow() && list_->GetMainWindow() != list_)
        list_->GetMainWindow()->Bind(wxEVT_KEY_DOWN, &TrackPanel::_on_list_key, this);
    move_up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_item(-1); });
    move_down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_item(1); });
    language_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _on_language_or_title_changed(); });
    title_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { _on_language_or_title_changed(); });
}

void TrackPanel::_name_controls() {
    set_accessible(list_, tr(list_name_msgid(model_.track_type())),
                   tr("Use Space to keep or remove a track. Use Ctrl+Up and Ctrl+Down to reorder."));
    set_accessible(move_up_, tr("Move selected track up"));
    set_accessible(move_down_, tr("Move selected track down"));
    set_accessible(language_, tr("Language"), tr("Track language"));
    set_accessible(title_, tr("Track title"));
    for (const auto& [name, check] : flag_boxes_) set_accessible(check, check->GetLabel());
}

void TrackPanel::_fill_list() {
    list_->DeleteAllItems();
    for (size_t row = 0; row < model_.size(); ++row) list_->append_row(model_.keep(row), cells(model_.row_texts(row)));
}

// Rewrites the check box as well as the texts, so the model must already hold the row's current
// keep, or the user's tick would be undone.
void TrackPanel::_redraw_row(size_t row) {
    list_->set_row(static_cast<int>(row), model_.keep(row), cells(model_.row_texts(row)));
}

// Treats the check boxes as the truth and overwrites the model's keeps with them; this needs one
// list row for each model entry.
void TrackPanel::_sync_keep_from_list() {
    for (size_t row = 0; row < model_.size(); ++row) model_.set_keep(row, list_->is_checked(static_cast<int>(row)));
}

TrackEntries TrackPanel::get_tracks_config() {
    _sync_keep_from_list();
    return model_.entries();
}

bool TrackPanel::has_any_kept_tracks() {
    _sync_keep_from_list();
    return model_.has_any_kept();
}

void TrackPanel::move_item(int direction) {
    if (!current_) return;
    // Both rows are redrawn from the model below, so the check boxes are saved into it before the
    // entries change places.
    _sync_keep_from_list();
    const auto moved = model_.move(*current_, direction);
    // The screen reader reads the moved row; its new place, or why it did not
    // move, is said too, as in the main window's lists.
    speak(track_move_announcement(model_, moved.value_or(*current_), direction, moved.has_value()), false);
    if (!moved) return;
    // The two rows are rewritten in place rather than the list rebuilt: the
    // screen reader keeps its table and follows the cursor to the moved row.
    const size_t from = *current_;
    // With row 2 current and direction -1, moved holds 1: rows 2 and 1 are redrawn, then row 1 is
    // selected and becomes current_, so pressing the shortcut again carries the same track
    // further.
    _redraw_row(from);
    _redraw_row(*moved);
    list_->select_only(static_cast<int>(*moved));
    current_ = *moved;
    _show_details();
}

// Covers the Move buttons too, since they also act on current_; the list itself stays enabled so
// that a row can be selected again.
void TrackPanel::_enable_details(bool enabled) {
    for (wxWindow* window : std::initializer_list<wxWindow*>{language_label_, language_, title_label_, title_,
                                                              attributes_label_, move_up_, move_down_})
        window->Enable(enabled);
    for (const auto& [name, check] : flag_boxes_) check->Enable(enabled);
}

void TrackPanel::_clear_details() {
    language_->SetSelection(wxNOT_FOUND);
    title_->ChangeValue({});
    for (const auto& [name, check] : flag_boxes_) check->SetValue(false);
    _enable_details(false);
    // GTK may read a drop-down by its shown entry once it changed.
    set_accessible_name(language_, tr("Language"));
}

void TrackPanel::_show_details() {
    if (!current_) return;
    const TrackEntry& entry = model_.entries()[*current_];
    // Turns the entry's language into a position in languages_, the reverse of the lookup made
    // when the user picks one.
    language_->SetSelection(static_cast<int>(language_choice_position(languages_, entry.language)));
    // ChangeValue() sends no wxEVT_TEXT. SetValue() would, and _on_language_or_title_changed()
    // would then write to the model while the controls are still being filled.
    title_->ChangeValue(wxString::FromUTF8(entry.title));
    for (const auto& [name, check] : flag_boxes_) check->SetValue(model_.disposition(*current_, name));
    _enable_details(true);
    set_accessible_name(language_, tr("Language"));
}

void TrackPanel::_on_selection_changed(wxDataViewEvent&) {
    // The row is taken from the list and not from the event, so it reflects the selection as it
    // stands now.
    const int row = list_->selected_row();
    if (row < 0) {
        // Only once nothing at all is selected do the details go.
        current_.reset();
        _clear_details();
        return;
    }
    current_ = static_cast<size_t>(row);
    _show_details();
}

void TrackPanel::_toggle_current_keep() {
    if (!current_) return;
    const int row = static_cast<int>(*current_);
    list_->set_checked(row, !list_->is_checked(row));
    // The state is read back from the list, so the model records what the check box really shows.
    model_.set_keep(*current_, list_->is_checked(row));
}

void TrackPanel::_on_row_activated(wxDataViewEvent& event) {
    const int row = list_->ItemToRow(event.GetItem());
    // An item without a row gives a negative number, which the cast to size_t would turn into a
    // huge index.
    if (row < 0) return;
    list_->set_checked(row, !list_->is_checked(row));
    model_.set_keep(static_cast<size_t>(row), list_->is_checked(row));
}

void TrackPanel::_on_value_changed(wxDataViewEvent& event) {
    // Changes in the text columns say nothing about the keep flag.
    if (!list_->is_check_column(event.GetColumn())) return;
    const int row = list_->ItemToRow(event.GetItem());
    if (row >= 0) model_.set_keep(static_cast<size_t>(row), list_->is_checked(row));
}

void TrackPanel::_on_list_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // Handled keys return without Skip(), so the list does not act on the same key press as well.
    if (modifiers == wxMOD_CONTROL && (key == WXK_UP || key == WXK_DOWN)) {
        move_item(key == WXK_UP ? -1 : 1);
        return;
    }
    // Enter flips the row as a double click does, and must not reach Apply.
    if (modifiers == wxMOD_NONE && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && current_) {
        _toggle_current_keep();
        return;
    }
    if (modifiers == wxMOD_NONE && key == WXK_SPACE && current_) {
        _toggle_current_keep();
        return;  // the table would flip the check box a second time
    }
    // The remaining keys, such as the plain arrows, go on to the list; so do Enter and Space while
    // there is no current track.
    event.Skip();
}

void TrackPanel::_on_language_or_title_changed() {
    if (!current_) return;
    std::optional<std::string> code;
    // With no language chosen, code stays empty and is passed on that way, while the title is
    // still stored.
    const int chosen = language_->GetSelection();
    if (chosen != wxNOT_FOUND && static_cast<size_t>(chosen) < languages_.size())
        code = languages_[static_cast<size_t>(chosen)].code;
    // Either control's event stores both values. For the title this happens on each edit, so the
    // row's text follows the typing.
    model_.set_language_and_title(*current_, code, title_->GetValue().utf8_string());
    _redraw_row(*current_);
    set_accessible_name(language_, tr("Language"));
}

void TrackPanel::_on_disposition_toggled(const std::string& name) {
    if (!current_) return;
    const auto check = flag_boxes_.find(name);
    if (check == flag_boxes_.end()) return;
    // The model answers with the rows to refresh, so the redraw does not assume that the current
    // row is the one affected.
    for (const size_t row : model_.set_disposition(*current_, name, check->second->GetValue())) _redraw_row(row);
}

}  // namespace tovrelle::ui
