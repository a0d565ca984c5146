#pragma once
// A single-selection list for very many rows (the segments of a long cut
// project), read by a screen reader cell by cell like MediaListView. Its rows
// come from a virtual model: GTK then reaches any row in constant time,
// where a list that stores its rows walks them all at every step and takes
// minutes to show a few hundred thousand.
#include <wx/dataview.h>

#include <array>
#include <string>
#include <vector>

#include "ui/widgets/media_list_view.h"

namespace tovrelle::ui {

class LargeListView final : public wxDataViewCtrl {
public:
    static constexpr size_t COLUMNS = 5;
    using Row = std::array<std::string, COLUMNS>;  // UTF-8 cells

    LargeListView(wxWindow* parent, const std::vector<ListColumn>& columns);

    int row_count() const;
    // Makes the list show exactly these rows. Rows whose texts change are
    // told to the screen reader one by one, rows beyond the old count are
    // added at the end (or removed from it); when that would be thousands of
    // notices, the list is rebuilt at once instead.
    void set_rows(std::vector<Row> rows);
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
