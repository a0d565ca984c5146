#pragma once
// A list the screen reader can read cell by cell: a native table on GTK,
// with the row, selection and focus behaviour the windows rely on (row i
// always shows entry i of the list behind it). The media lists use the
// default columns; other windows give their own.
#include <wx/dataview.h>

#include <vector>

namespace tovrelle::ui {

struct ListColumn {
    wxString title;
    int width = 100;
};

class MediaListView final : public wxDataViewListCtrl {
public:
    // The media lists: "Filename", "Details (Codec/Bitrate)", "Status", several rows selectable.
    explicit MediaListView(wxWindow* parent);
    // `single_selection`: one selected row at a time.
    MediaListView(wxWindow* parent, const std::vector<ListColumn>& columns, bool single_selection);

    int row_count() const;
    int column_count() const;
    void append_row(const wxString& filename, const wxString& details, const wxString& status);
    void set_row(int row, const wxString& filename, const wxString& details, const wxString& status);
    // Rows of any column count (missing cells are empty, extra ones ignored).
    void append_row(const std::vector<wxString>& cells);
    // Only the cells whose text changed are written, and the screen reader
    // is told about the row only when one did.
    void set_row(int row, const std::vector<wxString>& cells);
    // Makes the list show exactly these rows: rows that stay are rewritten in
    // place (the screen reader is told when their texts change), the others
    // appended or removed at the end.
    void set_rows(const std::vector<std::vector<wxString>>& rows);
    void set_status(int row, const wxString& status);  // as set_row: nothing when unchanged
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

private:
    void add_columns(const std::vector<ListColumn>& columns);
};

}  // namespace tovrelle::ui
