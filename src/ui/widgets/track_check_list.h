#pragma once
// A single-selection list of tracks the screen reader reads cell by cell (a
// native table on GTK), with, when asked for, a check box in front of every
// row that says whether the track is kept.
#include <wx/dataview.h>

#include <utility>
#include <vector>

namespace tovrelle::ui {

struct TrackListColumn {
    wxString title;
    int width = 100;
};

class TrackCheckList final : public wxDataViewListCtrl {
public:
    // `check_title`: the header of the check-box column; empty for a list
    // without check boxes.
    TrackCheckList(wxWindow* parent, const wxString& check_title, const std::vector<TrackListColumn>& columns);

    bool checkable() const { return checkable_; }
    int row_count() const;
    void append_row(bool checked, const std::vector<wxString>& texts);
    void set_row(int row, bool checked, const std::vector<wxString>& texts);
    bool is_checked(int row) const;
    void set_checked(int row, bool checked);
    wxString cell_text(int row, int column) const;  // text columns from 0

    int selected_row() const;  // -1 when none
    // Selects the row alone, makes it the focused row and scrolls to it.
    void select_only(int row);

    // The column a value-changed event names is the check box's.
    bool is_check_column(int model_column) const { return checkable_ && model_column == 0; }

private:
    int _first_text_column() const { return checkable_ ? 1 : 0; }

    bool checkable_;
    size_t text_columns_;
};

}  // namespace tovrelle::ui
