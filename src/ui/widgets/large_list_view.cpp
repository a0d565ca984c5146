/*
 * Shows numbered rows through a virtual model that holds the texts and hands out a cell when the
 * control asks for it. An edit first changes the texts, which answer with notices of what moved,
 * and the model passes these on to the control as row events. Row numbers given from outside are
 * checked against the row count before they become items, and items are checked again on the way
 * back.
 */
#include "ui/widgets/large_list_view.h"

#include "ui/widgets/list_refresh.h"

namespace tovrelle::ui {

// The texts and the control's idea of the rows must agree, so both changing methods finish with
// tell().
class LargeListView::Rows final : public wxDataViewVirtualListModel {
public:
    Rows() : wxDataViewVirtualListModel(0) {}

    unsigned int GetColumnCount() const override { return COLUMNS; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
        value = wxString::FromUTF8(texts_.text(row, column));
    }
    // Refuses edits coming from the control; the cells change only through replace() and update().
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

    const NumberedRows& texts() const { return texts_; }

    // The texts are changed while the argument is evaluated, so a control that reads cells during
    // the notices gets the new ones.
    void replace(std::vector<Row> rows) { tell(texts_.replace_all(std::move(rows))); }
    void update(RowsUpdate update) { tell(texts_.apply(std::move(update))); }

private:
    // Only the rows an update touched: a rebuild would make the screen
    // reader drop every row it knows and the table rebuild its own.
    void tell(const RowNotices& notices) {
        if (notices.rebuild) {
            Reset(static_cast<unsigned int>(texts_.size()));
            return;
        }
        const auto at = static_cast<unsigned int>(notices.at);
        // Each deletion moves the following rows up, so the same index serves again: removing 3
        // rows at 5 reports row 5 three times. Inserting 2 there then reports 5 and 6. The changed
        // rows come last and are numbered as the list stands after both steps.
        for (size_t i = 0; i < notices.removed; ++i) RowDeleted(at);
        for (size_t i = 0; i < notices.inserted; ++i) RowInserted(at + static_cast<unsigned int>(i));
        for (size_t i = 0; i < notices.changed; ++i) RowChanged(static_cast<unsigned int>(notices.first + i));
        for (const size_t row : notices.renumbered) RowChanged(static_cast<unsigned int>(row));
    }

    NumberedRows texts_;
};

LargeListView::LargeListView(wxWindow* parent, const std::vector<ListColumn>& columns)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxDV_SINGLE | wxDV_ROW_LINES | wxBORDER_SUNKEN) {
    rows_ = new Rows;
    AssociateModel(rows_);
    // A new model starts with one reference and AssociateModel adds the control's own; giving up
    // the first leaves the control as owner.
    rows_->DecRef();
    unsigned int index = 0;
    for (const ListColumn& column : columns) {
        // The index is also the model's column number, so titles beyond COLUMNS would have no text
        // behind them and are left out.
        if (index >= COLUMNS) break;
        AppendTextColumn(column.title, index++, wxDATAVIEW_CELL_INERT, column.width);
    }
    keep_column_headers_out_of_tab_order(this);
}

int LargeListView::row_count() const { return static_cast<int>(rows_->texts().size()); }

void LargeListView::set_rows(std::vector<Row> rows) { rows_->replace(std::move(rows)); }

void LargeListView::update_rows(RowsUpdate update) { rows_->update(std::move(update)); }

wxString LargeListView::cell_text(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= static_cast<int>(COLUMNS)) return {};
    return wxString::FromUTF8(rows_->texts().row(static_cast<size_t>(row))[static_cast<size_t>(column)]);
}

// With nothing selected GetSelection() gives an invalid item, which row_of turns into -1.
int LargeListView::selected_row() const { return row_of(GetSelection()); }

bool LargeListView::is_row_selected(int row) const {
    return row >= 0 && row < row_count() && IsSelected(rows_->GetItem(static_cast<unsigned int>(row)));
}

void LargeListView::select_only(int row) {
    if (row < 0 || row >= row_count()) return;
    const wxDataViewItem item = rows_->GetItem(static_cast<unsigned int>(row));
    UnselectAll();
    Select(item);
    SetCurrentItem(item);
    EnsureVisible(item);
}

void LargeListView::focus_from_keyboard() {
    // The control can hold an inner window that takes the keys; the focus goes there when there is
    // one.
    wxWindow* target = GetMainWindow() ? GetMainWindow() : this;
    target->SetFocus();
}

bool LargeListView::has_keyboard_focus() const {
    // The focus may be on an inner window, so its parents are walked up until this list or the top
    // is reached.
    for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == this) return true;
    return false;
}

int LargeListView::row_of(const wxDataViewItem& item) const {
    if (!item.IsOk()) return -1;
    const unsigned int row = rows_->GetRow(item);
    // An item can outlive its row after a shrinking update; a number past the end counts as no
    // row.
    return row < rows_->texts().size() ? static_cast<int>(row) : -1;
}

}  // namespace tovrelle::ui
