#pragma once
// A list of media items the screen reader can read cell by cell: a native
// table on GTK, with the row, selection and focus behaviour the windows rely
// on (row i always shows item i of its list).
#include <wx/dataview.h>

#include <vector>

namespace tovrelle::ui {

class MediaListView final : public wxDataViewListCtrl {
public:
    explicit MediaListView(wxWindow* parent);

    int row_count() const;
    void append_row(const wxString& filename, const wxString& details, const wxString& status);
    void set_row(int row, const wxString& filename, const wxString& details, const wxString& status);
    void set_status(int row, const wxString& status);
    // Makes the screen reader read the row's current cells again (after rows
    // around it went, its cell objects can still hold the old texts).
    void refresh_row_for_screen_reader(int row);
    wxString cell_text(int row, int column) const;
    // The row's cells as one sentence, as a screen reader reads a row.
    wxString spoken_row(int row) const;
    void delete_row(int row);
    void delete_all_rows();

    std::vector<int> selected_rows() const;  // ascending
    int focused_row() const;                 // -1 when none
    bool is_row_selected(int row) const;
    // Selects this row alone, focuses it and scrolls it into view.
    void select_only(int row);
    void select_every_row();
    void set_row_selected(int row, bool selected);
    void focus_row(int row);
    // Gives the list the keyboard focus, as if reached with Tab.
    void focus_from_keyboard();
    // True when the list (or its inner table) holds the keyboard focus.
    bool has_keyboard_focus() const;
};

}  // namespace tovrelle::ui
