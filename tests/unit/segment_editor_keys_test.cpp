// The cut editor's window-level keys: which press runs which command, which
// is swallowed and which goes on to the list or the menu bar.
#include "ui/models/segment_editor_keys.h"

#include <gtest/gtest.h>

namespace tovrelle::ui {
namespace {

using K = EditorKey;
using C = EditorCommand;

// The flags come in the order Ctrl, Alt: `press(K::left, true, true)` is Ctrl+Alt+Left,
// `press(K::left, false, true)` is Alt+Left. The character stays 0, as only a press made by
// `letter` carries one.
EditorKeyPress press(K key, bool ctrl = false, bool alt = false) { return {key, 0, ctrl, alt}; }
// These presses have no Shift flag. Shift shows only in the case of the character, so Shift+S
// arrives as 'S' and has to run the same command as 's'.
EditorKeyPress letter(char c, bool ctrl = false, bool alt = false) { return {K::letter, c, ctrl, alt}; }

// The rows fix precedence as well as single keys. Alt wins over Ctrl: Left steps backward,
// Ctrl+Left goes to the previous cut, Alt+Left to the previous silence, and Ctrl+Alt+Left does
// what Alt+Left does. Looking at Ctrl first would break that last row. Ctrl does not act alike on
// all keys either: Ctrl+S and Ctrl+E are passed on for the menu accelerators, while Ctrl+Delete,
// Ctrl+plus and Ctrl+minus do the same as the bare key.
TEST(SegmentEditorKeys, EachKeyRunsItsCommandInTheHandlersOrder) {
    const auto run = EditorKeyAction::run;
    const auto pass_on = EditorKeyAction::pass_on();
    const struct {
        const char* what;
        EditorKeyPress press;
        EditorKeyAction expected;
    } cases[] = {
        {"Escape never closes", press(K::escape), EditorKeyAction::swallow()},
        {"Ctrl+Escape too", press(K::escape, true), EditorKeyAction::swallow()},
        {"Alt+Left", press(K::left, false, true), run(C::previous_silence)},
        {"Alt+Right", press(K::right, false, true), run(C::next_silence)},
        {"Ctrl+Alt+Left is still a silence", press(K::left, true, true), run(C::previous_silence)},
        {"Alt+F opens the File menu", letter('f', false, true), pass_on},
        {"Alt+S is a mnemonic, not a mark", letter('s', false, true), pass_on},
        {"Alt+Space goes on", press(K::space, false, true), pass_on},
        {"Space (Shift+Space gives the same press)", press(K::space), run(C::play_stop)},
        {"Ctrl+Space", press(K::space, true), run(C::pause_resume)},
        {"Ctrl+Up", press(K::up, true), run(C::coarser_step)},
        {"Ctrl+Down", press(K::down, true), run(C::finer_step)},
        {"plus", press(K::plus), run(C::coarser_step)},
        {"Ctrl+plus", press(K::plus, true), run(C::coarser_step)},
        {"minus", press(K::minus), run(C::finer_step)},
        {"Ctrl+minus", press(K::minus, true), run(C::finer_step)},
        {"S", letter('s'), run(C::mark_start)},
        {"Shift+S", letter('S'), run(C::mark_start)},
        {"E", letter('e'), run(C::mark_end)},
        {"X", letter('X'), run(C::add_cut)},
        {"K", letter('k'), run(C::toggle_keep)},
        {"V", letter('v'), run(C::verify_cut)},
        {"M flips montage", letter('m'), run(C::toggle_montage)},
        {"Ctrl+S reaches the Save accelerator", letter('s', true), pass_on},
        {"Ctrl+E reaches the Export accelerator", letter('E', true), pass_on},
        {"other letters go on", letter('q'), pass_on},
        {"Delete", press(K::delete_key), run(C::merge_next)},
        {"Ctrl+Delete merges too", press(K::delete_key, true), run(C::merge_next)},
        {"Left", press(K::left), run(C::backward)},
        {"Ctrl+Left", press(K::left, true), run(C::previous_cut)},
        {"Right", press(K::right), run(C::forward)},
        {"Ctrl+Right", press(K::right, true), run(C::next_cut)},
        {"Home", press(K::home), run(C::go_to_start)},
        {"End", press(K::end), run(C::go_to_end)},
        {"Up selects in the list", press(K::up), pass_on},
        {"Down selects in the list", press(K::down), pass_on},
        {"Enter, Tab, F1 and the rest", press(K::other), pass_on},
        {"Ctrl with another key", press(K::other, true), pass_on},
    };
    for (const auto& c : cases) {
        // A failed EXPECT does not end the loop, so one run reports all wrong rows. They share one
        // source line, and only this trace tells them apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(editor_key_action(c.press), c.expected);
    }
}

}  // namespace
}  // namespace tovrelle::ui
