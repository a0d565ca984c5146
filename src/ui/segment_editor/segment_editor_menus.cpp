// The editor's menu bar and its window-level keys. A label ending in a key in
// parentheses only shows the key, which the key handler takes while the
// segment list has the focus; a label with a tab carries a real accelerator.
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <cctype>

#include "ui/models/segment_editor_keys.h"
#include "ui/segment_editor/segment_editor_frame.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

using C = EditorCommand;

// A command's menu id; the step and preview-track radio items come after them.
constexpr int FIRST_COMMAND_ID = wxID_HIGHEST + 1;
// Maps a command to its menu id by adding its enum value to the base; on_menu subtracts the same
// base to get the command back, so the command with value 3 has id FIRST_COMMAND_ID + 3.
constexpr int command_id(EditorCommand command) { return FIRST_COMMAND_ID + static_cast<int>(command); }
// count_ has to stay the last enumerator: its value marks the first id after the commands, and a
// command placed behind it would share its id with a step item.
constexpr int ID_FIRST_STEP = command_id(EditorCommand::count_);
constexpr int ID_PREVIEW_DEFAULT = ID_FIRST_STEP + static_cast<int>(_STEP_CHOICES.size());
// The last id range, open at its end because the number of tracks depends on the file; on_menu
// closes it with the size of item_.audio_tracks.
constexpr int ID_FIRST_PREVIEW_TRACK = ID_PREVIEW_DEFAULT + 1;

// "Play / Stop" + "  (Space)": the key is only shown. Keys are written as
// the accelerators GTK shows are, untranslated.
wxString with_key(const char* label, const char* key) { return tr(label) + "  (" + key + ")"; }
// A real accelerator, after a tab.
wxString with_accelerator(const char* label, const char* accelerator) { return tr(label) + "\t" + accelerator; }

// Whether the key pressed writes `character`. A key-down event carries the
// unshifted key ("=" for "+" on many layouts); GTK's own key value is the
// character the layout gives, Shift included.
bool is_typed(const wxKeyEvent& event, char character) {
#ifdef __WXGTK__
    // For printable ASCII the GTK key value equals the character code, so Shift and "=" on a US
    // layout arrives here as 43, which is '+'.
    if (event.GetRawKeyCode() == static_cast<wxUint32>(character)) return true;
#endif
    // Also reached on GTK when the raw value differs; either of the two codes may match.
    return event.GetKeyCode() == character || event.GetUnicodeKey() == character;
}

// Turns a wxWidgets key event into the plain EditorKeyPress that editor_key_action judges in
// on_char_hook. Named keys are settled first by their code, then "+" and "-" by the character they
// write, then letters.
EditorKeyPress editor_key_press(const wxKeyEvent& event) {
    EditorKeyPress press;
    // The modifiers are stored before the switch because most of its cases return at once; set
    // later, they would be missing for combinations such as Ctrl+Left.
    press.ctrl = event.ControlDown();
    press.alt = event.AltDown();
    const int key = event.GetKeyCode();
    // The numeric keypad has key codes of its own, so each pair of cases folds the two physical
    // keys into one EditorKey.
    switch (key) {
        case WXK_ESCAPE: press.key = EditorKey::escape; return press;
        case WXK_LEFT: case WXK_NUMPAD_LEFT: press.key = EditorKey::left; return press;
        case WXK_RIGHT: case WXK_NUMPAD_RIGHT: press.key = EditorKey::right; return press;
        case WXK_UP: case WXK_NUMPAD_UP: press.key = EditorKey::up; return press;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: press.key = EditorKey::down; return press;
        case WXK_SPACE: press.key = EditorKey::space; return press;
        case WXK_DELETE: case WXK_NUMPAD_DELETE: press.key = EditorKey::delete_key; return press;
        case WXK_HOME: case WXK_NUMPAD_HOME: press.key = EditorKey::home; return press;
        case WXK_END: case WXK_NUMPAD_END: press.key = EditorKey::end; return press;
        case WXK_NUMPAD_ADD: press.key = EditorKey::plus; return press;
        case WXK_NUMPAD_SUBTRACT: press.key = EditorKey::minus; return press;
        default: break;
    }
    // Tested by character, since the key that writes "+" differs between layouts. The bound of 128
    // further down keeps wxWidgets' special key codes, which lie above it, out of std::isalpha,
    // whose argument must fit an unsigned char.
    if (is_typed(event, '+')) press.key = EditorKey::plus;
    else if (is_typed(event, '-')) press.key = EditorKey::minus;
    else if (key < 128 && std::isalpha(key)) {
        // Key events carry letters in upper case whether or not Shift is down, so the S key gives
        // 'S' either way.
        press.key = EditorKey::letter;
        press.letter = static_cast<char>(key);
    }
    // A key that matched nothing leaves with its modifiers set and `key` as EditorKeyPress
    // initialises it.
    return press;
}

// Written by hand, not derived from the menus or from editor_key_action: a changed key has to be
// changed here too. N_ only marks the text for translation; _show_shortcuts translates it when the
// box opens.
const char* const SHORTCUTS_TEXT = N_(
    "Keyboard shortcuts:\n"
    "\n"
    "Up / Down: select a segment\n"
    "Left / Right: move by the step\n"
    "Ctrl+Left / Ctrl+Right: previous / next cut\n"
    "Alt+Left / Alt+Right: previous / next silence\n"
    "Home / End: start / end\n"
    "+ / - (or Ctrl+Up / Ctrl+Down): coarser / finer step\n"
    "Space: Play / Stop (Stop returns to the start point)\n"
    "Ctrl+Space: Pause / Resume\n"
    "M: toggle montage mode (playback skips discarded parts)\n"
    "V: verify the cut (hear the real export join)\n"
    "S: mark region start   E: mark region end (creates a discard region)\n"
    "X: add a cut here\n"
    "K: keep / discard the selected segment\n"
    "Delete: remove a cut (merge segments)\n"
    "Ctrl+Z / Ctrl+Y: undo / redo\n"
    "Ctrl+E: export one file   Ctrl+Shift+E: export separate files\n"
    "Ctrl+S / Ctrl+O: save / open project\n"
    "Ctrl+G: go to a position   Ctrl+W: close");

}  // namespace

// Builds the menus first, then attaches the bar, binds the handler and sets the marks. The marks
// come last because _sync_menu_marks finds its items through menu_items_, which the building steps
// fill.
void SegmentEditorFrame::_build_menu_bar() {
    auto* bar = new wxMenuBar;
    // Only check and radio items are remembered, as no other item has a mark to update. The
    // pointers do not own: each item belongs to its menu and is valid as long as that menu.
    auto remember = [this](wxMenuItem* item) { menu_items_[item->GetId()] = item; };

    auto* file = new wxMenu;
    // A real accelerator sends the same menu event as a click, so Ctrl+E reaches _run_command
    // through on_menu and needs no handling of its own.
    file->Append(command_id(C::export_one_file),
                 with_accelerator(N_("Export as one file (remove discarded segments)"), "Ctrl+E"));
    file->Append(command_id(C::export_separate),
                 with_accelerator(N_("Export as separate files (one per kept region)"), "Ctrl+Shift+E"));
    file->AppendSeparator();
    file->Append(command_id(C::save_project), with_accelerator(N_("Save project..."), "Ctrl+S"));
    file->Append(command_id(C::open_project), with_accelerator(N_("Open project..."), "Ctrl+O"));
    file->AppendSeparator();
    file->Append(command_id(C::close), with_accelerator(N_("Close"), "Ctrl+W"));
    bar->Append(file, tr("&File"));

    bar->Append(_build_playback_menu(), tr("&Playback"));
    bar->Append(_build_navigation_menu(), tr("&Navigation"));

    auto* edit = new wxMenu;
    edit->Append(command_id(C::undo), with_accelerator(N_("Undo"), "Ctrl+Z"));
    edit->Append(command_id(C::redo), with_accelerator(N_("Redo"), "Ctrl+Y"));
    edit->AppendSeparator();
    edit->Append(command_id(C::mark_start), with_key(N_("Mark region start"), "S"));
    edit->Append(command_id(C::mark_end), with_key(N_("Mark region end"), "E"));
    edit->Append(command_id(C::add_cut), with_key(N_("Add a cut here"), "X"));
    edit->Append(command_id(C::toggle_keep), with_key(N_("Keep / Discard segment"), "K"));
    edit->Append(command_id(C::merge_next), with_key(N_("Merge with next segment (remove cut)"), "Del"));
    edit->AppendSeparator();
    edit->Append(command_id(C::move_start), tr("Move segment start to current position"));
    edit->Append(command_id(C::move_end), tr("Move segment end to current position"));
    bar->Append(edit, tr("&Edit"));

    auto* options = new wxMenu;
    remember(options->AppendCheckItem(command_id(C::announce_transport), tr("Announce playback actions")));
    remember(options->AppendCheckItem(command_id(C::announce_position), tr("Announce position when moving")));
    bar->Append(options, tr("&Options"));

    auto* help = new wxMenu;
    help->Append(command_id(C::shortcuts), with_accelerator(N_("Keyboard shortcuts"), "F1"));
    bar->Append(help, tr("&Help"));

    // From here the frame owns the bar, and through it the menus and their items.
    SetMenuBar(bar);
    // Bound without an id, so this one handler receives the events of every item, the radio items
    // made in loops included.
    Bind(wxEVT_MENU, &SegmentEditorFrame::on_menu, this);
    _sync_menu_marks();
}

// Returns a menu that nothing owns yet; the caller must append it to the bar.
wxMenu* SegmentEditorFrame::_build_playback_menu() {
    auto remember = [this](wxMenuItem* item) { menu_items_[item->GetId()] = item; };
    auto* playback = new wxMenu;
    playback->Append(command_id(C::play_stop), with_key(N_("Play / Stop"), "Space"));
    playback->Append(command_id(C::pause_resume), with_key(N_("Pause / Resume"), "Ctrl+Space"));
    playback->Append(command_id(C::play_segment), tr("Play current segment"));
    // The item runs set_montage, which takes the new state of the mark, and not toggle_montage,
    // which flips the mode and has no menu item.
    remember(playback->AppendCheckItem(command_id(C::set_montage),
                                       with_key(N_("Montage mode: skip discarded parts"), "M")));
    playback->Append(command_id(C::verify_cut), with_key(N_("Verify the cut (real export join)"), "V"));
    playback->AppendSeparator();
    remember(playback->AppendCheckItem(command_id(C::set_scrub), tr("Scrub on move (audio preview)")));
    // With one track or none there is nothing to choose. The preview ids then never enter
    // menu_items_, and _sync_menu_marks passes over them.
    if (item_.audio_tracks.size() > 1) {
        auto* tracks = new wxMenu;
        // Radio items appended one after another form a group in which one is checked; a separator
        // or other item between them would split it.
        remember(tracks->AppendRadioItem(ID_PREVIEW_DEFAULT, tr("Default track")));
        for (size_t i = 0; i < item_.audio_tracks.size(); ++i) {
            const std::string summary = item_.audio_tracks[i].get_summary();
            // The label counts from 1 while the id and the model's index count from 0: the first
            // track reads "Track 1" and has id ID_FIRST_PREVIEW_TRACK + 0.
            wxString label = trf("Track {number}", {{"number", std::to_string(i + 1)}});
            if (!summary.empty()) label += ": " + wxString::FromUTF8(summary);
            remember(tracks->AppendRadioItem(ID_FIRST_PREVIEW_TRACK + static_cast<int>(i), label));
        }
        playback->AppendSubMenu(tracks, tr("Preview audio track"));
    }
    return playback;
}

wxMenu* SegmentEditorFrame::_build_navigation_menu() {
    auto remember = [this](wxMenuItem* item) { menu_items_[item->GetId()] = item; };
    auto* navigation = new wxMenu;
    navigation->Append(command_id(C::backward), with_key(N_("Backward"), "Left"));
    navigation->Append(command_id(C::forward), with_key(N_("Forward"), "Right"));
    navigation->Append(command_id(C::previous_cut), with_key(N_("Previous cut"), "Ctrl+Left"));
    navigation->Append(command_id(C::next_cut), with_key(N_("Next cut"), "Ctrl+Right"));
    navigation->Append(command_id(C::go_to_start), with_key(N_("Go to start"), "Home"));
    navigation->Append(command_id(C::go_to_end), with_key(N_("Go to end"), "End"));
    navigation->Append(command_id(C::go_to_position), with_accelerator(N_("Go to position..."), "Ctrl+G"));
    navigation->AppendSeparator();
    navigation->Append(command_id(C::previous_silence), with_key(N_("Previous silence"), "Alt+Left"));
    navigation->Append(command_id(C::next_silence), with_key(N_("Next silence"), "Alt+Right"));
    navigation->AppendSeparator();
    auto* step = new wxMenu;
    step->Append(command_id(C::finer_step), with_key(N_("Finer step"), "-"));
    step->Append(command_id(C::coarser_step), with_key(N_("Coarser step"), "+"));
    step->AppendSeparator();
    // The position in _STEP_CHOICES is also the offset of the id, which on_menu passes to set_step
    // and _sync_menu_marks compares with step_index(). Entry 2 thus has id ID_FIRST_STEP + 2 in
    // all three places.
    for (size_t i = 0; i < _STEP_CHOICES.size(); ++i)
        remember(step->AppendRadioItem(ID_FIRST_STEP + static_cast<int>(i), tr(_STEP_CHOICES[i].label)));
    navigation->AppendSubMenu(step, tr("Step"));
    return navigation;
}

// Check and radio marks follow the model whichever way a mode was changed.
void SegmentEditorFrame::_sync_menu_marks() {
    // An id without a remembered item is skipped, and Check is called only where the mark differs
    // from the model.
    auto mark = [this](int id, bool on) {
        const auto found = menu_items_.find(id);
        if (found != menu_items_.end() && found->second->IsChecked() != on) found->second->Check(on);
    };
    mark(command_id(C::set_montage), model_.montage());
    mark(command_id(C::set_scrub), model_.scrub());
    mark(command_id(C::announce_transport), model_.announce_transport());
    mark(command_id(C::announce_position), model_.announce_position());
    // Radio marks are only ever switched on; checking one item clears the others of its group.
    mark(ID_FIRST_STEP + model_.step_index(), true);
    const std::optional<int> preview = model_.preview_audio_index();
    // Tests whether a track is chosen, not its number: index 0 is the first track, and only an
    // empty optional means the default.
    mark(preview ? ID_FIRST_PREVIEW_TRACK + *preview : ID_PREVIEW_DEFAULT, true);
}

// Decodes the id by the ranges laid out at the top: commands, steps, the default track, then
// single tracks. Each range ends where the next begins, so the ranges must not overlap.
void SegmentEditorFrame::on_menu(wxCommandEvent& event) {
    const int id = event.GetId();
    const bool playing = _playing();
    // For a check item wxWidgets has already flipped the mark, so IsChecked() is the state wanted.
    // For plain items the value goes unused.
    if (id >= FIRST_COMMAND_ID && id < ID_FIRST_STEP)
        return _run_command(static_cast<EditorCommand>(id - FIRST_COMMAND_ID), event.IsChecked());
    if (id >= ID_FIRST_STEP && id < ID_PREVIEW_DEFAULT) return _carry_out(model_.set_step(id - ID_FIRST_STEP));
    if (id == ID_PREVIEW_DEFAULT) return _carry_out(model_.set_preview_audio(std::nullopt, playing));
    if (id >= ID_FIRST_PREVIEW_TRACK && id < ID_FIRST_PREVIEW_TRACK + static_cast<int>(item_.audio_tracks.size()))
        return _carry_out(model_.set_preview_audio(id - ID_FIRST_PREVIEW_TRACK, playing));
    // An id outside the ranges is passed on, so that another handler can still take it.
    event.Skip();
}

// Every key pressed in the window reaches this before the focused control.
void SegmentEditorFrame::on_char_hook(wxKeyEvent& event) {
    // Without Skip() the key ends here and the focused control never sees it. That holds for
    // swallowed keys and for keys that run a command; only pass_on lets normal handling continue.
    const EditorKeyAction action = editor_key_action(editor_key_press(event));
    switch (action.kind) {
        case EditorKeyAction::Kind::swallow: return;
        // A key has no check state, so `checked` stays false: set_montage run from here could only
        // switch the mode off, which is why a key needs toggle_montage.
        case EditorKeyAction::Kind::run: return _run_command(action.command);
        case EditorKeyAction::Kind::pass_on: event.Skip(); return;
    }
}

// The single place where menu items and keys become actions. Whether the player runs and which row
// is selected are read before the switch, so the model judges by the state the user acted on. The
// switch has no default, which lets a compiler warn about a command left out.
void SegmentEditorFrame::_run_command(EditorCommand command, bool checked) {
    const bool playing = _playing();
    const int selected = _selected_row();
    switch (command) {
        case C::export_one_file: return _request_export(EXPORT_MODE_ONE_FILE);
        case C::export_separate: return _request_export(EXPORT_MODE_SEPARATE);
        case C::save_project: return _save_project();
        case C::open_project: return _open_project();
        // Close() sends a close event instead of destroying the window directly, so the window's
        // close handling still runs.
        case C::close: Close(); return;
        case C::play_stop: return _carry_out(model_.play_or_stop(playing));
        case C::pause_resume: return _carry_out(model_.pause_or_resume(playing));
        case C::play_segment: return _carry_out(model_.play_current_segment(selected));
        case C::set_montage: return _carry_out(model_.set_montage(checked, playing));
        case C::toggle_montage: return _carry_out(model_.toggle_montage(playing));
        case C::verify_cut: return _carry_out(model_.verify_cut(selected));
        case C::set_scrub: return _carry_out(model_.set_scrub(checked, playing));
        case C::backward: return _carry_out(model_.backward(playing));
        case C::forward: return _carry_out(model_.forward(playing));
        case C::previous_cut: return _carry_out(model_.previous_cut(playing));
        case C::next_cut: return _carry_out(model_.next_cut(playing));
        case C::go_to_start: return _carry_out(model_.go_to_start(playing));
        case C::go_to_end: return _carry_out(model_.go_to_end(playing));
        case C::go_to_position: return _go_to_position();
        case C::previous_silence: return _carry_out(model_.previous_silence(playing));
        case C::next_silence: return _carry_out(model_.next_silence(playing));
        case C::finer_step: return _carry_out(model_.finer_step());
        case C::coarser_step: return _carry_out(model_.coarser_step());
        case C::undo: return _carry_out(model_.undo());
        case C::redo: return _carry_out(model_.redo());
        case C::mark_start: return _carry_out(model_.mark_region_start());
        case C::mark_end: return _carry_out(model_.mark_region_end());
        case C::add_cut: return _carry_out(model_.add_cut());
        case C::toggle_keep: return _carry_out(model_.toggle_keep(selected));
        case C::merge_next: return _carry_out(model_.merge_with_next(selected));
        case C::move_start: return _carry_out(model_.move_segment_start(selected));
        case C::move_end: return _carry_out(model_.move_segment_end(selected));
        // Both announcement commands share one method; the key tells it which option to set.
        case C::announce_transport: return _set_announce_option(ANNOUNCE_TRANSPORT_KEY, checked);
        case C::announce_position: return _set_announce_option(ANNOUNCE_POSITION_KEY, checked);
        case C::shortcuts: return _show_shortcuts();
        // Not a command but their number; on_menu treats this id as the first step, so no menu
        // item arrives here.
        case C::count_: return;
    }
}

// The box is modal to this window, and the call returns only after the user has dismissed it.
void SegmentEditorFrame::_show_shortcuts() {
    wxMessageBox(tr(SHORTCUTS_TEXT), tr("Keyboard shortcuts"), wxOK | wxICON_INFORMATION, this);
}

}  // namespace tovrelle::ui
