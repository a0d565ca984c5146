// One edit in the "Cut / Split" window's segment list at a big plan beside
// the same edit at a small one: the editor's model, the list's rows and the
// window's pending work (the tree view's redraw and idle tasks) timed
// together, through the real list control on a display. The edits go round
// a cycle at the middle row: keep/discard, a cut inside the segment, undo,
// redo, and the removal of that cut, so the plan ends each cycle as it began.
// A ratio near 1 means an edit costs what it changes, not the plan's size.
//
// `full` carries each edit out as a rebuild of the list: every row
// formatted again and the control told to forget them all, the reference an
// edit that writes only its own rows is compared with.
//
// Usage: DISPLAY=:N bench_editor_edit [rounds] [cycles] [big] [small] [full]
//        (default 5 rounds of 20 cycles, 8000 and 80 segments)
#include <glib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ui/models/segment_editor_model.h"
#include "ui/widgets/large_list_view.h"
#include "ui/widgets/list_cursor.h"

using namespace tovrelle;
using namespace tovrelle::bench;
using tovrelle::ui::LargeListView;

namespace {

constexpr long long SEGMENT_MS = 1000;

class BenchApp final : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Runs what the window's thread has pending: redraws, the tree view's idle
// work, wx's idle events.
void settle(wxFrame* frame) {
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    frame->Update();
}

// One editor window: its model and its list.
struct Window {
    explicit Window(long long segments, bool full)
        : model(segments * SEGMENT_MS, true, true), full(full) {
        for (long long i = 1; i < segments; ++i) {
            model.move_to(i * SEGMENT_MS, false);
            model.add_cut();
        }
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(720, 520));
        list = new LargeListView(frame, {{"#", 44}, {"Start", 150}, {"End", 150}, {"Duration", 130}, {"State", 100}});
        list->set_rows(model.rows());
        frame->Show();
        select(0);
        settle(frame);
    }
    ~Window() { frame->Destroy(); }

    void select(int row) {
        ui::move_list_cursor(list, row);
        if (!list->is_row_selected(row)) list->select_only(row);
    }

    // What the window does with an edit's answer, then its pending work.
    void carry_out(const EditorResponse& response) {
        if (response.plan_changed) {
            const int previous = list->selected_row();
            if (full) list->set_rows(model.rows());
            else list->update_rows(response.rows);
            int row = response.select_row.value_or(previous < 0 ? 0 : previous);
            row = std::clamp(row, 0, list->row_count() - 1);
            select(row);
        }
        settle(frame);
    }

    // One cycle of five edits at the middle row; the seconds they took.
    double cycle() {
        const int middle = list->row_count() / 2;
        model.move_to(middle * SEGMENT_MS + SEGMENT_MS / 2, false);
        const auto start = Clock::now();
        carry_out(model.toggle_keep(middle));
        carry_out(model.add_cut());
        carry_out(model.undo());
        carry_out(model.redo());
        carry_out(model.merge_with_next(middle));
        return seconds_since(start);
    }

    SegmentEditorModel model;
    bool full;
    wxFrame* frame = nullptr;
    LargeListView* list = nullptr;
};

constexpr int EDITS_PER_CYCLE = 5;

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_editor_edit needs a display (DISPLAY=:N, an Xvfb will do)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const long long big = argc > 3 ? std::max(2LL, std::atoll(argv[3])) : 8000;
    const long long small = argc > 4 ? std::max(2LL, std::atoll(argv[4])) : 80;
    const bool full = argc > 5 && std::strcmp(argv[5], "full") == 0;

    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "wxWidgets did not start\n");
        return 2;
    }
    {
        Window big_window(big, full);
        Window small_window(small, full);
        std::vector<double> big_ms, small_ms;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool big_side = (round + side) % 2 == 0;
                Window& window = big_side ? big_window : small_window;
                double seconds = 0;
                for (int i = 0; i < cycles; ++i) seconds += window.cycle();
                (big_side ? big_ms : small_ms).push_back(seconds * 1000.0 / (cycles * EDITS_PER_CYCLE));
            }
        }
        if (big_window.list->row_count() != big || small_window.list->row_count() != small) {
            std::fprintf(stderr, "the lists hold %d and %d rows, not %lld and %lld\n", big_window.list->row_count(),
                         small_window.list->row_count(), big, small);
            return 1;
        }
        const double big_median = median(big_ms);
        const double small_median = median(small_ms);
        std::printf("%s: ms per edit, median of %d rounds of %d edits\n", full ? "every row rebuilt" : "changed rows",
                    rounds, cycles * EDITS_PER_CYCLE);
        std::printf("%9s %12s %12s %8s\n", "segments", "big ms", "small ms", "ratio");
        std::printf("%4lld/%-4lld %12.3f %12.3f %8.2f\n", big, small, big_median, small_median,
                    big_median / small_median);
    }
    wxEntryCleanup();
    return 0;
}
