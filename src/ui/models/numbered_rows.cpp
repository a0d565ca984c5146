/*
 * Stores the rows and turns each edit into the notices the list must announce. rows_ and
 * handed_out_ run in parallel, one mark per row, so each change of length must be made to both.
 * text() sets a row's mark, and apply() clears it when the row is announced, until the next read
 * sets it again.
 */
#include "ui/models/numbered_rows.h"

#include <algorithm>
#include <iterator>

namespace tovrelle {

namespace {

using Offset = std::ptrdiff_t;

}  // namespace

std::string NumberedRows::text(std::size_t row, std::size_t column) const {
    if (row >= rows_.size() || column >= NUMBERED_ROW_COLUMNS) return {};
    handed_out_[row] = 1;
    return column == 0 ? std::to_string(row + 1) : rows_[row][column];
}

NumberedRow NumberedRows::row(std::size_t row) const {
    if (row >= rows_.size()) return {};
    NumberedRow texts = rows_[row];
    texts[0] = std::to_string(row + 1);
    return texts;
}

RowNotices NumberedRows::replace_all(std::vector<NumberedRow> rows) {
    rows_ = std::move(rows);
    handed_out_.assign(rows_.size(), 0);
    RowNotices notices;
    notices.rebuild = true;
    return notices;
}

RowNotices NumberedRows::apply(RowsUpdate update) {
    const std::size_t first = std::min(update.first, rows_.size());
    // `first` is already cut to the size, so the subtraction cannot wrap. With 10 rows, first 8
    // and removed 5, only 2 rows are replaced.
    const std::size_t removed = std::min(update.removed, rows_.size() - first);
    const std::size_t inserted = update.rows.size();
    // The overlap is overwritten in place and only the difference shifts rows: 5 rows replaced by
    // 3 give 3 changed and 2 removed, 3 replaced by 5 give 3 changed and 2 inserted. So `removed`
    // and `inserted` are never both above zero.
    const std::size_t changed = std::min(removed, inserted);

    RowNotices notices;
    notices.first = first;
    notices.changed = changed;
    notices.at = first + changed;
    notices.removed = removed - changed;
    notices.inserted = inserted - changed;

    const auto at = rows_.begin() + static_cast<Offset>(first);
    std::move(update.rows.begin(), update.rows.begin() + static_cast<Offset>(changed), at);
    const auto marks = handed_out_.begin() + static_cast<Offset>(first);
    std::fill(marks, marks + static_cast<Offset>(changed), 0);
    if (notices.removed > 0) {
        const auto from = static_cast<Offset>(first + changed);
        const auto to = static_cast<Offset>(first + removed);
        rows_.erase(rows_.begin() + from, rows_.begin() + to);
        handed_out_.erase(handed_out_.begin() + from, handed_out_.begin() + to);
    } else if (notices.inserted > 0) {
        const auto from = static_cast<Offset>(first + changed);
        rows_.insert(rows_.begin() + from, std::make_move_iterator(update.rows.begin() + static_cast<Offset>(changed)),
                     std::make_move_iterator(update.rows.end()));
        handed_out_.insert(handed_out_.begin() + from, notices.inserted, 0);
    }

    // The rows after a shift show a new number: those a reader may hold are told.
    if (removed != inserted) {
        // Starts behind the new run, whose rows are announced as changed or inserted; the indexes
        // are those after the edit.
        for (std::size_t row = first + inserted; row < rows_.size(); ++row) {
            if (!handed_out_[row]) continue;
            handed_out_[row] = 0;
            notices.renumbered.push_back(row);
            // One past the limit already forces the rebuild below, which resets every mark, so the
            // remaining rows need no look.
            if (notices.renumbered.size() > MAX_NOTICES) break;
        }
    }
    // The rows themselves are already updated here; only the notices give way to a rebuild.
    if (changed + notices.removed + notices.inserted + notices.renumbered.size() > MAX_NOTICES) {
        handed_out_.assign(rows_.size(), 0);
        RowNotices rebuild;
        rebuild.rebuild = true;
        return rebuild;
    }
    return notices;
}

}  // namespace tovrelle
