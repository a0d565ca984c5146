#pragma once
// A single-selection list for very many rows (the segments of a long cut
// project), read by a screen reader cell by cell like MediaListView. Its rows
// come from a virtual model: GTK then reaches any row in constant time,
// where a list that stores its rows walks them all at every step and takes
// minutes to show a few hundred thousand. The first column shows each row's
// number; an edit rewrites and announces only the rows it replaced (see
// NumberedRows).
#include <wx/dataview.h>

#include <array>
#include <string>
#include <vector>

#include "ui/models/numbered_rows.h"
#include "ui/widgets/media_list_view.h"

namespace tovrelle::ui {

class LargeListView final : public wxDataViewCtrl {
public:
    static constexpr size_t COLUMNS = NUMBERED_ROW_COLUMNS;
    using Row = NumberedRow;

    LargeListView(wxWindow* parent, const std::vector<ListColumn>& columns);

    int row_count() const;
    // Makes the list show exactly these rows, rebuilt at once.
    void set_rows(std::vector<Row> rows);
    // Replaces one run of rows: the screen reader is told of those rows, and
    // of the rows after them it had read when their numbers moved; when that
    // would be thousands of notices, the list is rebuilt at once instead.
    void update_rows(RowsUpdate update);
    wxString cell_text(int row, int column) const;
    // -1 when no row is selected.
    int selected_row() const;
    bool is_row_selected(int row) const;
    // Selects this row alone, focuses it and scrolls it into view.
    void select_only(int row);
    void focus_from_keyboard();
    bool has_keyboard_focus() const;
    // The row of an item of this list's events; -1 for none.
    int row_of(const wxDataViewItem& item) const;

private:
    class Rows;
    Rows* rows_ = nullptr;  // owned by the control through its reference count
};

}  // namespace tovrelle::ui
