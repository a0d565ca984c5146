/*
 * Builds a table whose optional check boxes occupy model column 0 and push the text columns one
 * place right. Callers count text columns from 0; each cell access adds the shift, which the
 * constructor fixes through `checkable_`. Changes to existing rows end in an announcement, and row
 * numbers out of range are ignored or give an empty result.
 */
#include "ui/widgets/track_check_list.h"

#include "ui/widgets/list_cursor.h"
#include "ui/widgets/list_refresh.h"

namespace tovrelle::ui {

TrackCheckList::TrackCheckList(wxWindow* parent, const wxString& check_title,
                               const std::vector<TrackListColumn>& columns)
    : wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_ROW_LINES | wxBORDER_SUNKEN),
      checkable_(!check_title.empty()),
      text_columns_(columns.size()) {
    if (checkable_) AppendToggleColumn(check_title, wxDATAVIEW_CELL_ACTIVATABLE, 60);
    for (const auto& column : columns) AppendTextColumn(column.title, wxDATAVIEW_CELL_INERT, column.width);
    keep_column_headers_out_of_tab_order(this);
}

int TrackCheckList::row_count() const { return GetItemCount(); }

// Every column needs a value, so missing texts become empty cells and surplus ones are dropped;
// `checked` is ignored without check boxes.
void TrackCheckList::append_row(bool checked, const std::vector<wxString>& texts) {
    wxVector<wxVariant> values;
    if (checkable_) values.push_back(wxVariant(checked));
    for (size_t column = 0; column < text_columns_; ++column)
        values.push_back(wxVariant(column < texts.size() ? texts[column] : wxString()));
    AppendItem(values);
}

// Cells are written only where they differ, but the row is announced even when nothing changed.
void TrackCheckList::set_row(int row, bool checked, const std::vector<wxString>& texts) {
    if (row < 0 || row >= row_count()) return;
    if (checkable_ && GetToggleValue(row, 0) != checked) SetToggleValue(checked, row, 0);
    for (size_t column = 0; column < text_columns_; ++column) {
        const wxString text = column < texts.size() ? texts[column] : wxString();
        // Text column 1 is model column 2 with check boxes, and 1 without.
        const int model_column = _first_text_column() + static_cast<int>(column);
        if (GetTextValue(row, model_column) != text) SetTextValue(text, row, model_column);
    }
    announce_row_changed(this, row);
}

bool TrackCheckList::is_checked(int row) const {
    return checkable_ && row >= 0 && row < row_count() && GetToggleValue(row, 0);
}

void TrackCheckList::set_checked(int row, bool checked) {
    // Setting the state a row already has stops here, so it causes no announcement.
    if (!checkable_ || row < 0 || row >= row_count() || GetToggleValue(row, 0) == checked) return;
    SetToggleValue(checked, row, 0);
    announce_row_changed(this, row);
}

wxString TrackCheckList::cell_text(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || static_cast<size_t>(column) >= text_columns_) return {};
    return GetTextValue(row, _first_text_column() + column);
}

int TrackCheckList::selected_row() const { return GetSelectedRow(); }

void TrackCheckList::select_only(int row) {
    if (row < 0 || row >= row_count()) return;
    move_list_cursor(this, row);
}

}  // namespace tovrelle::ui
