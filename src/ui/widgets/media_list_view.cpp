/*
 * Keeps a text table in step with rows the caller supplies. Both constructors end in the same
 * column setup, and the resulting column count decides how many cells each vector row gets.
 * Updates compare new text with what the table already holds, then write the differences and
 * announce the row once. Rows are addressed by position, and most calls taking one ignore an index
 * outside the table.
 */
#include "ui/widgets/media_list_view.h"

#include "ui/widgets/list_refresh.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
MediaListView::MediaListView(wxWindow* parent)
    : wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxDV_MULTIPLE | wxDV_ROW_LINES | wxBORDER_SUNKEN) {
    // The order matters: set_status writes to column 2, which is "Status" here.
    add_columns({{tr("Filename"), 300}, {tr("Details (Codec/Bitrate)"), 250}, {tr("Status"), 150}});
}

MediaListView::MediaListView(wxWindow* parent, const std::vector<ListColumn>& columns, bool single_selection)
    : wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         (single_selection ? wxDV_SINGLE : wxDV_MULTIPLE) | wxDV_ROW_LINES | wxBORDER_SUNKEN) {
    add_columns(columns);
}

void MediaListView::add_columns(const std::vector<ListColumn>& columns) {
    for (const ListColumn& column : columns) AppendTextColumn(column.title, wxDATAVIEW_CELL_INERT, column.width);
    // The headers sort nothing; as Tab stops they only get in the way.
    keep_column_headers_out_of_tab_order(this);
}

int MediaListView::column_count() const { return static_cast<int>(GetColumnCount()); }

void MediaListView::append_row(const std::vector<wxString>& cells) {
    wxVector<wxVariant> values;
    // One value per column: in a three-column list, two cells leave the third empty and a fourth
    // is dropped.
    for (int column = 0; column < column_count(); ++column)
        values.push_back(wxVariant(static_cast<size_t>(column) < cells.size() ? cells[column] : wxString()));
    AppendItem(values);
}

void MediaListView::set_row(int row, const std::vector<wxString>& cells) {
    if (row < 0 || row >= row_count()) return;
    bool changed = false;
    // Walks the columns, not the cells, so a short row clears what it leaves out: {"a"} over "a",
    // "b", "c" empties columns 1 and 2.
    for (int column = 0; column < column_count(); ++column) {
        const wxString text = static_cast<size_t>(column) < cells.size() ? cells[column] : wxString();
        if (GetTextValue(row, column) == text) continue;
        SetTextValue(text, row, column);
        changed = true;
    }
    // Comes after the loop, so several changed cells cause one announcement, made when all the new
    // texts are in place.
    if (changed) announce_row_changed(this, row);
}

void MediaListView::set_rows(const std::vector<std::vector<wxString>>& rows) {
    const int wanted = static_cast<int>(rows.size());
    while (row_count() > wanted) DeleteItem(row_count() - 1);
    // Going from 3 rows to 5 rewrites 0 to 2 and appends 3 and 4; each append raises row_count()
    // by one, so row and entry stay aligned.
    for (int row = 0; row < wanted; ++row) {
        if (row < row_count()) set_row(row, rows[static_cast<size_t>(row)]);
        else append_row(rows[static_cast<size_t>(row)]);
    }
}

void MediaListView::refresh_row_for_screen_reader(int row) {
    // Unlike set_row, announces without comparing texts.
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
    set_row(row, std::vector<wxString>{filename, details, status});
}

void MediaListView::set_status(int row, const wxString& status) {
    if (row < 0 || row >= row_count()) return;
    // An unchanged cell is neither rewritten nor announced again.
    if (GetTextValue(row, 2) == status) return;
    SetTextValue(status, row, 2);
    announce_row_changed(this, row);
}

wxString MediaListView::cell_text(int row, int column) const {
    // spoken_row relies on this: a row outside the table yields empty cells and so an empty
    // sentence.
    if (row < 0 || row >= row_count() || column < 0 || column >= column_count()) return {};
    return GetTextValue(row, column);
}

wxString MediaListView::spoken_row(int row) const {
    wxString text;
    for (int column = 0; column < column_count(); ++column) {
        const wxString cell = cell_text(row, column);
        // Skipped before the separator is added, so "a.mp4", "", "Done" gives "a.mp4, Done".
        if (cell.empty()) continue;
        if (!text.empty()) text += ", ";
        text += cell;
    }
    return text;
}

void MediaListView::delete_row(int row) {
    // Later rows move up by one, so a caller deleting several should start from the highest index.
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
    // The current item is separate from the selection, so this row need not be a selected one.
    return current.IsOk() ? ItemToRow(current) : -1;
}

bool MediaListView::is_row_selected(int row) const { return IsRowSelected(row); }

void MediaListView::select_only(int row) {
    if (row < 0 || row >= row_count()) return;
    // With multiple selection SelectRow adds to what is selected, so the old selection must go
    // first.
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
    // Where the control has an inner window, that one takes the keys; otherwise the control itself
    // gets the focus.
    wxWindow* target = GetMainWindow() ? GetMainWindow() : this;
    target->SetFocus();
}

bool MediaListView::has_keyboard_focus() const {
    const wxWindow* focus = wxWindow::FindFocus();
    // Climbs from the focused window through its parents, so focus on an inner child counts; with
    // no focused window the loop never runs.
    for (const wxWindow* w = focus; w; w = w->GetParent())
        if (w == this) return true;
    return false;
}

}  // namespace tovrelle::ui
