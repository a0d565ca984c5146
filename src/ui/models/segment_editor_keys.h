#pragma once
// The "Cut / Split" window's commands and its window-level keys, without the
// window: which key press runs which command, and which keys go on to the
// focused control (menu mnemonics, the list's Up and Down, Enter, Tab and
// the menu accelerators).
#include <cctype>

namespace tovrelle::ui {

// Every command of the editor, from its menu bar or its keys.
enum class EditorCommand {
    export_one_file,
    export_separate,
    save_project,
    open_project,
    close,
    play_stop,
    pause_resume,
    play_segment,
    set_montage,     // the menu's check item: to its new state
    toggle_montage,  // the M key
    verify_cut,
    set_scrub,
    backward,
    forward,
    previous_cut,
    next_cut,
    go_to_start,
    go_to_end,
    go_to_position,
    previous_silence,
    next_silence,
    finer_step,
    coarser_step,
    undo,
    redo,
    mark_start,
    mark_end,
    add_cut,
    toggle_keep,
    merge_next,
    move_start,
    move_end,
    announce_transport,
    announce_position,
    shortcuts,
    count_  // not a command: the number of commands
};

// A key as the editor tells keys apart. `plus` and `minus` are the keys that
// write "+" and "-" on the user's layout, keypad ones included.
enum class EditorKey { other, escape, left, right, up, down, space, delete_key, home, end, plus, minus, letter };

struct EditorKeyPress {
    EditorKey key = EditorKey::other;
    char letter = 0;  // for EditorKey::letter, in either case
    bool ctrl = false;
    bool alt = false;
};

struct EditorKeyAction {
    enum class Kind { pass_on, swallow, run };
    Kind kind = Kind::pass_on;
    EditorCommand command = EditorCommand::count_;

    static EditorKeyAction pass_on() { return {}; }
    static EditorKeyAction swallow() { return {Kind::swallow, EditorCommand::count_}; }
    static EditorKeyAction run(EditorCommand command) { return {Kind::run, command}; }
    bool operator==(const EditorKeyAction&) const = default;
};

// The checks run in this order; the first that claims the key wins. Shift
// never matters (Shift+Space plays, Shift+S marks a region start).
inline EditorKeyAction editor_key_action(const EditorKeyPress& press) {
    using K = EditorKey;
    using C = EditorCommand;
    const auto run = EditorKeyAction::run;
    if (press.key == K::escape) return EditorKeyAction::swallow();  // never closes the editor
    if (press.alt) {
        if (press.key == K::left) return run(C::previous_silence);
        if (press.key == K::right) return run(C::next_silence);
        return EditorKeyAction::pass_on();  // menu mnemonics
    }
    if (press.key == K::space) return run(press.ctrl ? C::pause_resume : C::play_stop);
    if (press.ctrl && press.key == K::up) return run(C::coarser_step);
    if (press.ctrl && press.key == K::down) return run(C::finer_step);
    if (press.key == K::plus) return run(C::coarser_step);
    if (press.key == K::minus) return run(C::finer_step);
    if (press.key == K::letter && !press.ctrl) {
        switch (std::toupper(static_cast<unsigned char>(press.letter))) {
            case 'S': return run(C::mark_start);
            case 'E': return run(C::mark_end);
            case 'X': return run(C::add_cut);
            case 'K': return run(C::toggle_keep);
            case 'V': return run(C::verify_cut);
            case 'M': return run(C::toggle_montage);
            default: break;
        }
    }
    switch (press.key) {
        case K::delete_key: return run(C::merge_next);
        case K::left: return run(press.ctrl ? C::previous_cut : C::backward);
        case K::right: return run(press.ctrl ? C::next_cut : C::forward);
        case K::home: return run(C::go_to_start);
        case K::end: return run(C::go_to_end);
        default: return EditorKeyAction::pass_on();
    }
}

}  // namespace tovrelle::ui
