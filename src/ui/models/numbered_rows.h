#pragma once
// The texts of a list of very many rows whose first column is each row's
// number (the segments of a cut plan), kept apart from the list control so
// that what an edit changes, and what the screen reader must be told, is
// decided without a window. An edit replaces a run of rows: only those rows
// are written, and the rows after the run are shifted, not rewritten; their
// number is made from their place whenever it is read.
//
// A screen reader keeps the cells it has read, with their texts, until the
// list says that row changed: a row read before a shift would go on saying
// its old number. So the rows whose texts were handed out are remembered,
// and after a shift those (and only those) are told again.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tovrelle {

inline constexpr std::size_t NUMBERED_ROW_COLUMNS = 5;
// UTF-8 cells; the first is the row's number from 1 (made from its place,
// whatever the row holds there).
using NumberedRow = std::array<std::string, NUMBERED_ROW_COLUMNS>;

// Rows [first, first + removed) replaced by `rows`.
struct RowsUpdate {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::vector<NumberedRow> rows;
};

// What the list control must announce for one update, in this order: rows
// removed at `at` (`removed` of them, each at the same place) or inserted
// there (`inserted`, one after the other), then the changed rows
// [first, first + changed), then every row of `renumbered`. `rebuild`
// instead: the whole list anew (too many notices for a screen reader to
// follow one by one).
struct RowNotices {
    bool rebuild = false;
    std::size_t first = 0;
    std::size_t changed = 0;
    std::size_t at = 0;
    std::size_t inserted = 0;
    std::size_t removed = 0;
    std::vector<std::size_t> renumbered;
    bool operator==(const RowNotices&) const = default;
};

class NumberedRows {
public:
    // Beyond this many notices for one update a rebuild is cheaper, and a
    // screen reader would not read them all anyway.
    static constexpr std::size_t MAX_NOTICES = 2000;

    std::size_t size() const { return rows_.size(); }
    // A cell's text as the list shows it; marks the row as handed out.
    std::string text(std::size_t row, std::size_t column) const;
    // The texts of a row without marking it (for the program's own checks).
    NumberedRow row(std::size_t row) const;

    // Every row anew: the list is rebuilt.
    RowNotices replace_all(std::vector<NumberedRow> rows);
    // One run of rows replaced (an update reaching past the end is cut to it).
    RowNotices apply(RowsUpdate update);

private:
    std::vector<NumberedRow> rows_;
    // By row: its texts were handed out since it was last announced.
    mutable std::vector<char> handed_out_;
};

}  // namespace tovrelle
