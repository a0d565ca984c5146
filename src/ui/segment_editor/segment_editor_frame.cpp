/*
 * Builds the editor window and keeps its list, position line and status bar in step with the
 * model. A command asks the model, and the answer goes through _carry_out, which drives the
 * player, updates the rows or the selection, then refreshes the texts and speaks. Player and
 * worker callbacks reach the window as posted calls on its own thread. Closing sets closed_ before
 * the background work is stopped, so that answers arriving late are dropped. The controls must
 * exist before rows, selection or status are touched.
 */
#include "ui/segment_editor/segment_editor_frame.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <cmath>

#include "core/app/speech.h"
#include "core/base/utf8_path.h"
#include "core/edit/silence.h"
#include "core/settings/program_settings_store.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/list_cursor.h"
#include "ui/widgets/large_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// Rounds to the nearest millisecond: 12.3456 seconds gives 12346, where a plain cast would cut it
// to 12345.
long long duration_ms_of(const MediaMetadata& item) { return std::llround(item.duration * 1000.0); }

// With no settings store the announcements count as switched on.
bool option_on(const SettingsStore* settings, const char* key) {
    return settings ? settings->option_flag(key) : true;
}

}  // namespace

// The base class is built first, so the title reads the parameter before it is moved into item_.
// The members after that must use item_ and host_, since the parameters have been moved from.
SegmentEditorFrame::SegmentEditorFrame(wxWindow* parent, MediaMetadata item, SegmentEditorHost host)
    : wxFrame(parent, wxID_ANY,
              trf("Cut / Split — {name}", {{"name", item.filename}}),
              wxDefaultPosition, wxSize(720, 520)),
      item_(std::move(item)),
      media_path_(utf8_to_path(item_.full_path)),
      host_(std::move(host)),
      model_(duration_ms_of(item_), option_on(host_.settings, ANNOUNCE_TRANSPORT_KEY),
             option_on(host_.settings, ANNOUNCE_POSITION_KEY)),
      poster_(this) {
    // Keys and commands of this window stop here: passed on to the main
    // window, Alt+S would press its Start button and Ctrl+A select its list.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    _build_menu_bar();
    _build_controls();
    // The rows go in before the selection, because _select_row ignores a row the list does not
    // have yet.
    list_->set_rows(model_.rows());
    _select_row(0);
    _refresh_status();
    _start_silence_detection();
    Bind(wxEVT_CHAR_HOOK, &SegmentEditorFrame::on_char_hook, this);
    Bind(wxEVT_CLOSE_WINDOW, &SegmentEditorFrame::on_close, this);
    CentreOnParent();
    Show();
    // Once shown, or GTK leaves the focus where it was.
    poster_([this] {
        list_->focus_from_keyboard();
        if (_selected_row() >= 0) _select_row(_selected_row());
    });
}

// The main window may go first (its children go with it): the workers stop
// here, before the poster their callbacks copy.
SegmentEditorFrame::~SegmentEditorFrame() { _stop_background_work(); }

void SegmentEditorFrame::_build_controls() {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    total_duration_ = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(model_.total_duration_text()));
    sizer->Add(total_duration_, 0, wxALL | wxEXPAND, 8);

    position_line_ = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(model_.position_text(false)));
    set_accessible_name(position_line_, tr("Current position"));
    sizer->Add(position_line_, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);

    list_ = new LargeListView(panel, {{tr("#"), 44}, {tr("Start"), 150}, {tr("End"), 150}, {tr("Duration"), 130},
                                      {tr("State"), 100}});
    set_accessible_name(list_, tr("Segments"));
    drop_guessed_labels(list_);
    sizer->Add(list_, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        // An activation may carry no valid item; the selected row stands in for it.
        const int row = event.GetItem().IsOk() ? list_->row_of(event.GetItem()) : _selected_row();
        _carry_out(model_.go_to_segment(row, _playing()));
    });

    panel->SetSizer(sizer);
    CreateStatusBar(1);
}

int SegmentEditorFrame::_selected_row() const { return list_->selected_row(); }

bool SegmentEditorFrame::_playing() const { return player_.is_playing(); }

void SegmentEditorFrame::_carry_out(const EditorResponse& response) {
    if (closed_) return;
    // The player goes first: the position line and the menu marks refreshed below can depend on
    // whether it is playing.
    _drive_player(response.player);
    if (response.plan_changed) _refresh_list(response.rows, response.select_row);
    else if (response.select_row) _select_row(*response.select_row);
    _refresh_position();
    _refresh_status(response.status_message);
    _sync_menu_marks();
    if (!response.speech.empty()) speak(response.speech);
    // The box comes last because it blocks until answered; by then the list, the texts and the
    // speech already show the result.
    if (!response.warning_title.empty())
        wxMessageBox(wxString::FromUTF8(response.warning_message), wxString::FromUTF8(response.warning_title),
                     wxOK | wxICON_WARNING, this);
}

void SegmentEditorFrame::_refresh_list(RowsUpdate rows, std::optional<int> select_row) {
    // Read before the update, which may drop or move the selection. If row 9 was selected and 6
    // rows remain, the limits below select row 5; with nothing selected before and no row asked
    // for, row 0 is taken.
    const int previous = _selected_row();
    list_->update_rows(std::move(rows));
    const int count = list_->row_count();
    if (count == 0) return;
    int row = select_row.value_or(previous < 0 ? 0 : previous);
    if (row >= count) row = count - 1;
    if (row < 0) row = 0;
    _select_row(row);
}

void SegmentEditorFrame::_select_row(int row) {
    if (row < 0 || row >= list_->row_count()) return;
    // Through the table's own cursor, so the screen reader follows the row.
    move_list_cursor(list_, row);
    // move_list_cursor returns without a result, so the selection is checked and made directly if
    // it did not take.
    if (!list_->is_row_selected(row)) list_->select_only(row);
}

void SegmentEditorFrame::_refresh_position() {
    const wxString text = wxString::FromUTF8(model_.position_text(_playing()));
    // Position reports keep coming during playback; a label whose text is unchanged is not set
    // again.
    if (position_line_->GetLabel() != text) position_line_->SetLabel(text);
}

void SegmentEditorFrame::_refresh_status(const std::string& message) {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    // A message stays until the next refresh without one, which brings back the model's own status
    // text.
    const wxString text = wxString::FromUTF8(message.empty() ? model_.status_text() : message);
    bar->SetStatusText(text);
    expose_status_text(bar, text);
}

void SegmentEditorFrame::on_close(wxCloseEvent& event) {
    if (model_.has_unsaved_changes()) {
        const int answer = wxMessageBox(tr("Close without saving? Your cuts will be lost."), tr("Cut / Split"),
                                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this);
        // A close that cannot be vetoed goes through even when the answer is No.
        if (answer != wxYES && event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    // Destroy() deletes a frame later, from the event loop, so posted calls can still run in
    // between; those that test closed_ return at once.
    closed_ = true;
    _stop_background_work();
    Destroy();
}

wxWindow* SegmentEditorFrame::focus_home() const { return list_; }

}  // namespace tovrelle::ui
