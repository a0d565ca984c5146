// Which rows of the cut editor's segment list an edit rewrites, and which
// the screen reader is told of: only the run the edit replaced, plus the
// rows after it a reader already read when their numbers moved. The list's
// texts after each update must be those a full rebuild gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/models/numbered_rows.h"
#include "ui/models/segment_editor_model.h"

namespace tovrelle {
namespace {

constexpr long long SECOND = 1000;

// Five two-second segments: [0,2) [2,4) [4,6) [6,8) [8,10) s.
SegmentEditorModel five_segments() {
    SegmentEditorModel model(10 * SECOND, true, true);
    for (const long long at : {2, 4, 6, 8}) {
        model.move_to(at * SECOND, false);
        model.add_cut();
    }
    return model;
}

std::vector<NumberedRow> texts_of(const NumberedRows& list) {
    std::vector<NumberedRow> rows;
    for (size_t row = 0; row < list.size(); ++row) rows.push_back(list.row(row));
    return rows;
}

// What a screen reader that went over the whole list holds.
void read_every_cell(const NumberedRows& list) {
    for (size_t row = 0; row < list.size(); ++row)
        for (size_t column = 0; column < NUMBERED_ROW_COLUMNS; ++column) list.text(row, column);
}

std::vector<size_t> rows_from(size_t first, size_t end) {
    std::vector<size_t> rows;
    for (size_t row = first; row < end; ++row) rows.push_back(row);
    return rows;
}

RowNotices notices(size_t first, size_t changed, size_t inserted, size_t removed, std::vector<size_t> renumbered) {
    RowNotices expected;
    expected.first = first;
    expected.changed = changed;
    expected.at = first + changed;
    expected.inserted = inserted;
    expected.removed = removed;
    expected.renumbered = std::move(renumbered);
    return expected;
}

struct EditCase {
    const char* name;
    std::function<void(SegmentEditorModel&)> before;  // edits made first, their rows applied
    std::function<EditorResponse(SegmentEditorModel&)> edit;
    size_t first, removed, inserted;  // the rows the edit's answer replaces
    RowNotices told;                  // with every row read before the edit
};

TEST(SegmentRows, EachEditRewritesOnlyItsRowsAndTellsThoseAndTheReadRowsItRenumbered) {
    const auto cut_at = [](long long ms) {
        return [ms](SegmentEditorModel& model) {
            model.move_to(ms, false);
            return model.add_cut();
        };
    };
    const std::vector<EditCase> cases = {
        // [4,6) becomes [4,5) [5,6): row 2 rewritten, one row inserted after it,
        // the two rows after those (read before) renumbered.
        {"cut inside a segment", nullptr, cut_at(5 * SECOND), 2, 1, 2, notices(2, 1, 1, 0, {4, 5})},
        {"cut inside the first segment", nullptr, cut_at(1 * SECOND), 0, 1, 2, notices(0, 1, 1, 0, {2, 3, 4, 5})},
        {"cut inside the last segment", nullptr, cut_at(9 * SECOND), 4, 1, 2, notices(4, 1, 1, 0, {})},
        {"keep / discard", nullptr, [](SegmentEditorModel& m) { return m.toggle_keep(3); }, 3, 1, 1,
         notices(3, 1, 0, 0, {})},
        {"undo of a cut", [cut_at](SegmentEditorModel& m) { cut_at(5 * SECOND)(m); },
         [](SegmentEditorModel& m) { return m.undo(); }, 2, 2, 1, notices(2, 1, 0, 1, {3, 4})},
        {"redo of a cut", [cut_at](SegmentEditorModel& m) { cut_at(5 * SECOND)(m); m.undo(); },
         [](SegmentEditorModel& m) { return m.redo(); }, 2, 1, 2, notices(2, 1, 1, 0, {4, 5})},
        {"undo of keep / discard", [](SegmentEditorModel& m) { m.toggle_keep(1); },
         [](SegmentEditorModel& m) { return m.undo(); }, 1, 1, 1, notices(1, 1, 0, 0, {})},
        {"removal of the first cut", nullptr, [](SegmentEditorModel& m) { return m.merge_with_next(0); }, 0, 2, 1,
         notices(0, 1, 0, 1, {1, 2, 3})},
        {"removal of the last cut", nullptr, [](SegmentEditorModel& m) { return m.merge_with_next(3); }, 3, 2, 1,
         notices(3, 1, 0, 1, {})},
        {"a project opened that discards one segment", nullptr,
         [](SegmentEditorModel& m) {
             SegmentPlan opened = m.plan();
             opened.segments[2].keep = false;
             return m.project_opened(opened);
         },
         2, 1, 1, notices(2, 1, 0, 0, {})},
        {"a project opened without the last cut", nullptr,
         [](SegmentEditorModel& m) {
             SegmentPlan opened = m.plan();
             opened.segments[3].end_ms = 10 * SECOND;
             opened.segments.pop_back();
             return m.project_opened(opened);
         },
         3, 2, 1, notices(3, 1, 0, 1, {})},
        {"a cut's boundary moved", [](SegmentEditorModel& m) { m.move_to(5 * SECOND, false); },
         [](SegmentEditorModel& m) { return m.move_segment_end(1); }, 1, 2, 2, notices(1, 2, 0, 0, {})},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentEditorModel model = five_segments();
        NumberedRows list;
        list.replace_all(model.rows());
        if (c.before) {
            c.before(model);
            list.replace_all(model.rows());
        }
        read_every_cell(list);

        const EditorResponse response = c.edit(model);
        ASSERT_TRUE(response.plan_changed);
        EXPECT_EQ(response.rows.first, c.first);
        EXPECT_EQ(response.rows.removed, c.removed);
        EXPECT_EQ(response.rows.rows.size(), c.inserted);

        EXPECT_EQ(list.apply(response.rows), c.told);
        EXPECT_EQ(texts_of(list), model.rows());
    }
}

TEST(SegmentRows, RowsNoReaderReadAreNotToldWhenTheirNumbersMove) {
    SegmentEditorModel model = five_segments();
    NumberedRows list;
    list.replace_all(model.rows());
    list.text(4, 1);  // the reader read the last row only
    model.move_to(3 * SECOND, false);
    EXPECT_EQ(list.apply(model.add_cut().rows), notices(1, 1, 1, 0, {5}));
    EXPECT_EQ(texts_of(list), model.rows());
    // Once told, the row is told again only if it is read again.
    EXPECT_EQ(list.apply(model.undo().rows), notices(1, 1, 0, 1, {}));
    EXPECT_EQ(texts_of(list), model.rows());
    EXPECT_EQ(list.text(3, 0), "4");
}

TEST(SegmentRows, ARefusedEditRewritesNothing) {
    SegmentEditorModel model = five_segments();
    NumberedRows list;
    list.replace_all(model.rows());
    read_every_cell(list);
    model.move_to(4 * SECOND, false);  // already a cut here
    EditorResponse refused = model.add_cut();
    EXPECT_FALSE(refused.plan_changed);
    EXPECT_EQ(list.apply(refused.rows), notices(0, 0, 0, 0, {}));
    EXPECT_EQ(list.apply(model.redo().rows), notices(0, 0, 0, 0, {}));  // nothing to redo
    EXPECT_EQ(texts_of(list), model.rows());
}

TEST(SegmentRows, AnEditInABigPlanTellsAsFewRowsAsInASmallOne) {
    SegmentEditorModel model(8000 * SECOND, true, true);
    for (long long at = 1; at < 8000; ++at) {
        model.move_to(at * SECOND, false);
        model.add_cut();
    }
    NumberedRows list;
    list.replace_all(model.rows());
    for (size_t row = 3990; row < 4010; ++row) list.text(row, 0);  // the rows on screen
    model.move_to(4000 * SECOND + 500, false);
    const EditorResponse cut = model.add_cut();
    EXPECT_EQ(cut.rows.rows.size(), 2U);
    EXPECT_EQ(list.apply(cut.rows), notices(4000, 1, 1, 0, rows_from(4002, 4011)));
    EXPECT_EQ(list.size(), 8001U);
    EXPECT_EQ(list.row(8000)[0], "8001");
    EXPECT_EQ(texts_of(list), model.rows());
}

TEST(SegmentRows, ThousandsOfReadRowsRenumberedRebuildTheList) {
    SegmentEditorModel model(3000 * SECOND, true, true);
    for (long long at = 1; at < 3000; ++at) {
        model.move_to(at * SECOND, false);
        model.add_cut();
    }
    NumberedRows list;
    list.replace_all(model.rows());
    read_every_cell(list);
    model.move_to(SECOND / 2, false);
    const RowNotices told = list.apply(model.add_cut().rows);
    EXPECT_TRUE(told.rebuild);
    EXPECT_EQ(texts_of(list), model.rows());
    // After the rebuild no reader holds a row: the next shift tells none.
    EXPECT_EQ(list.apply(model.undo().rows), notices(0, 1, 0, 1, {}));
    EXPECT_EQ(texts_of(list), model.rows());
}

}  // namespace
}  // namespace tovrelle
