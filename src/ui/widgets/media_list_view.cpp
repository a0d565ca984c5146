#include "ui/widgets/media_list_view.h"

#include "ui/widgets/list_refresh.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {
constexpr int kColumns = 3;
}

MediaListView::MediaListView(wxWindow* parent)
    : wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxDV_MULTIPLE | wxDV_ROW_LINES | wxBORDER_SUNKEN) {
    AppendTextColumn(tr("Filename"), wxDATAVIEW_CELL_INERT, 300);
    AppendTextColumn(tr("Details (Codec/Bitrate)"), wxDATAVIEW_CELL_INERT, 250);
    AppendTextColumn(tr("Status"), wxDATAVIEW_CELL_INERT, 150);
    // The headers sort nothing; as Tab stops they only get in the way.
    keep_column_headers_out_of_tab_order(this);
}

void MediaListView::refresh_row_for_screen_reader(int row) {
    if (row >= 0 && row < row_count()) announce_row_changed(this, row);
}

int MediaListView::row_count() const { return GetItemCount(); }

void MediaListView::append_row(const wxString& filename, const wxString& details, const wxString& status) {
    wxVector<wxVariant> values;
    values.push_back(wxVariant(filename));
    values.push_back(wxVariant(details));
    values.push_back(wxVariant(status));
    AppendItem(values);
}

void MediaListView::set_row(int row, const wxString& filename, const wxString& details,
                            const wxString& status) {
    if (row < 0 || row >= row_count()) return;
    SetTextValue(filename, row, 0);
    SetTextValue(details, row, 1);
    SetTextValue(status, row, 2);
    announce_row_changed(this, row);
}

void MediaListView::set_status(int row, const wxString& status) {
    if (row < 0 || row >= row_count()) return;
    SetTextValue(status, row, 2);
    announce_row_changed(this, row);
}

wxString MediaListView::cell_text(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= kColumns) return {};
    return GetTextValue(row, column);
}

wxString MediaListView::spoken_row(int row) const {
    wxString text;
    for (int column = 0; column < kColumns; ++column) {
        const wxString cell = cell_text(row, column);
        if (cell.empty()) continue;
        if (!text.empty()) text += ", ";
        text += cell;
    }
    return text;
}

void MediaListView::delete_row(int row) {
    if (row >= 0 && row < row_count()) DeleteItem(row);
}

void MediaListView::delete_all_rows() { DeleteAllItems(); }

std::vector<int> MediaListView::selected_rows() const {
    std::vector<int> rows;
    for (int row = 0; row < row_count(); ++row)
        if (IsRowSelected(row)) rows.push_back(row);
    return rows;
}

int MediaListView::focused_row() const {
    const wxDataViewItem current = GetCurrentItem();
    return current.IsOk() ? ItemToRow(current) : -1;
}

bool MediaListView::is_row_selected(int row) const { return IsRowSelected(row); }

void MediaListView::select_only(int row) {
    if (row < 0 || row >= row_count()) return;
    UnselectAll();
    SelectRow(row);
    focus_row(row);
}

void MediaListView::select_every_row() { SelectAll(); }

void MediaListView::set_row_selected(int row, bool selected) {
    if (row < 0 || row >= row_count()) return;
    if (selected) SelectRow(row);
    else UnselectRow(row);
}

void MediaListView::focus_row(int row) {
    if (row < 0 || row >= row_count()) return;
    const wxDataViewItem item = RowToItem(row);
    SetCurrentItem(item);
    EnsureVisible(item);
}

void MediaListView::focus_from_keyboard() {
    wxWindow* target = GetMainWindow() ? GetMainWindow() : this;
    target->SetFocus();
}

bool MediaListView::has_keyboard_focus() const {
    const wxWindow* focus = wxWindow::FindFocus();
    for (const wxWindow* w = focus; w; w = w->GetParent())
        if (w == this) return true;
    return false;
}

}  // namespace tovrelle::ui
