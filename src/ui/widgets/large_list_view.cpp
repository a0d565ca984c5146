#include "ui/widgets/large_list_view.h"

#include <cstdlib>

#include "ui/widgets/list_refresh.h"

namespace tovrelle::ui {
namespace {

// Beyond this many row notices a rebuild is cheaper, and a screen reader
// would not read them all anyway.
constexpr size_t MAX_ROW_NOTICES = 2000;

}  // namespace

class LargeListView::Rows final : public wxDataViewVirtualListModel {
public:
    Rows() : wxDataViewVirtualListModel(0) {}

    unsigned int GetColumnCount() const override { return COLUMNS; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
        value = row < rows_.size() && column < COLUMNS ? wxString::FromUTF8(rows_[row][column]) : wxString();
    }
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

    size_t size() const { return rows_.size(); }
    const Row& at(size_t row) const { return rows_[row]; }

    void replace(std::vector<Row> rows) {
        const size_t old_count = rows_.size();
        const size_t new_count = rows.size();
        const size_t shared = std::min(old_count, new_count);
        std::vector<unsigned int> changed;
        for (size_t row = 0; row < shared && changed.size() <= MAX_ROW_NOTICES; ++row)
            if (rows_[row] != rows[row]) changed.push_back(static_cast<unsigned int>(row));
        const size_t resized = old_count > new_count ? old_count - new_count : new_count - old_count;
        rows_ = std::move(rows);
        if (changed.size() + resized > MAX_ROW_NOTICES) {
            Reset(static_cast<unsigned int>(new_count));
            return;
        }
        for (size_t row = old_count; row > new_count; --row) RowDeleted(static_cast<unsigned int>(row - 1));
        for (size_t row = old_count; row < new_count; ++row) RowAppended();
        for (const unsigned int row : changed) RowChanged(row);
    }

private:
    std::vector<Row> rows_;
};

LargeListView::LargeListView(wxWindow* parent, const std::vector<ListColumn>& columns)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxDV_SINGLE | wxDV_ROW_LINES | wxBORDER_SUNKEN) {
    rows_ = new Rows;
    AssociateModel(rows_);
    rows_->DecRef();
    unsigned int index = 0;
    for (const ListColumn& column : columns) {
        if (index >= COLUMNS) break;
        AppendTextColumn(column.title, index++, wxDATAVIEW_CELL_INERT, column.width);
    }
    keep_column_headers_out_of_tab_order(this);
}

int LargeListView::row_count() const { return static_cast<int>(rows_->size()); }

void LargeListView::set_rows(std::vector<Row> rows) { rows_->replace(std::move(rows)); }

wxString LargeListView::cell_text(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= static_cast<int>(COLUMNS)) return {};
    return wxString::FromUTF8(rows_->at(static_cast<size_t>(row))[static_cast<size_t>(column)]);
}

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
    wxWindow* target = GetMainWindow() ? GetMainWindow() : this;
    target->SetFocus();
}

bool LargeListView::has_keyboard_focus() const {
    for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == this) return true;
    return false;
}

int LargeListView::row_of(const wxDataViewItem& item) const {
    if (!item.IsOk()) return -1;
    const unsigned int row = rows_->GetRow(item);
    return row < rows_->size() ? static_cast<int>(row) : -1;
}

}  // namespace tovrelle::ui
