// The editor's menu bar and its window-level keys. A label ending in a key in
// parentheses only shows the key, which the key handler takes while the
// segment list has the focus; a label with a tab carries a real accelerator.
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <cctype>

#include "core/app/speech.h"
#include "core/formats/settings_store.h"
#include "ui/segment_editor/segment_editor_frame.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

enum CommandId {
    ID_EXPORT_ONE_FILE = wxID_HIGHEST + 1,
    ID_EXPORT_SEPARATE,
    ID_SAVE_PROJECT,
    ID_OPEN_PROJECT,
    ID_CLOSE,
    ID_PLAY_STOP,
    ID_PAUSE_RESUME,
    ID_PLAY_SEGMENT,
    ID_MONTAGE,
    ID_VERIFY_CUT,
    ID_SCRUB,
    ID_BACKWARD,
    ID_FORWARD,
    ID_PREVIOUS_CUT,
    ID_NEXT_CUT,
    ID_GO_TO_START,
    ID_GO_TO_END,
    ID_GO_TO_POSITION,
    ID_PREVIOUS_SILENCE,
    ID_NEXT_SILENCE,
    ID_FINER_STEP,
    ID_COARSER_STEP,
    ID_UNDO,
    ID_REDO,
    ID_MARK_START,
    ID_MARK_END,
    ID_ADD_CUT,
    ID_TOGGLE_KEEP,
    ID_MERGE_NEXT,
    ID_MOVE_START,
    ID_MOVE_END,
    ID_ANNOUNCE_TRANSPORT,
    ID_ANNOUNCE_POSITION,
    ID_SHORTCUTS,
    // One id per step, then the default preview track and one per audio stream.
    ID_FIRST_STEP,
    ID_PREVIEW_DEFAULT = ID_FIRST_STEP + static_cast<int>(_STEP_CHOICES.size()),
    ID_FIRST_PREVIEW_TRACK,
};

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
    if (event.GetRawKeyCode() == static_cast<wxUint32>(character)) return true;
#endif
    return event.GetKeyCode() == character || event.GetUnicodeKey() == character;
}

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

void SegmentEditorFrame::_build_menu_bar() {
    auto* bar = new wxMenuBar;
    auto remember = [this](wxMenuItem* item) { menu_items_[item->GetId()] = item; };

    auto* file = new wxMenu;
    file->Append(ID_EXPORT_ONE_FILE, with_accelerator(N_("Export as one file (remove discarded segments)"), "Ctrl+E"));
    file->Append(ID_EXPORT_SEPARATE,
                 with_accelerator(N_("Export as separate files (one per kept region)"), "Ctrl+Shift+E"));
    file->AppendSeparator();
    file->Append(ID_SAVE_PROJECT, with_accelerator(N_("Save project..."), "Ctrl+S"));
    file->Append(ID_OPEN_PROJECT, with_accelerator(N_("Open project..."), "Ctrl+O"));
    file->AppendSeparator();
    file->Append(ID_CLOSE, with_accelerator(N_("Close"), "Ctrl+W"));
    bar->Append(file, tr("&File"));

    bar->Append(_build_playback_menu(), tr("&Playback"));
    bar->Append(_build_navigation_menu(), tr("&Navigation"));

    auto* edit = new wxMenu;
    edit->Append(ID_UNDO, with_accelerator(N_("Undo"), "Ctrl+Z"));
    edit->Append(ID_REDO, with_accelerator(N_("Redo"), "Ctrl+Y"));
    edit->AppendSeparator();
    edit->Append(ID_MARK_START, with_key(N_("Mark region start"), "S"));
    edit->Append(ID_MARK_END, with_key(N_("Mark region end"), "E"));
    edit->Append(ID_ADD_CUT, with_key(N_("Add a cut here"), "X"));
    edit->Append(ID_TOGGLE_KEEP, with_key(N_("Keep / Discard segment"), "K"));
    edit->Append(ID_MERGE_NEXT, with_key(N_("Merge with next segment (remove cut)"), "Del"));
    edit->AppendSeparator();
    edit->Append(ID_MOVE_START, tr("Move segment start to current position"));
    edit->Append(ID_MOVE_END, tr("Move segment end to current position"));
    bar->Append(edit, tr("&Edit"));

    auto* options = new wxMenu;
    remember(options->AppendCheckItem(ID_ANNOUNCE_TRANSPORT, tr("Announce playback actions")));
    remember(options->AppendCheckItem(ID_ANNOUNCE_POSITION, tr("Announce position when moving")));
    bar->Append(options, tr("&Options"));

    auto* help = new wxMenu;
    help->Append(ID_SHORTCUTS, with_accelerator(N_("Keyboard shortcuts"), "F1"));
    bar->Append(help, tr("&Help"));

    SetMenuBar(bar);
    Bind(wxEVT_MENU, &SegmentEditorFrame::on_menu, this);
    _sync_menu_marks();
}

wxMenu* SegmentEditorFrame::_build_playback_menu() {
    auto remember = [this](wxMenuItem* item) { menu_items_[item->GetId()] = item; };
    auto* playback = new wxMenu;
    playback->Append(ID_PLAY_STOP, with_key(N_("Play / Stop"), "Space"));
    playback->Append(ID_PAUSE_RESUME, with_key(N_("Pause / Resume"), "Ctrl+Space"));
    playback->Append(ID_PLAY_SEGMENT, tr("Play current segment"));
    remember(playback->AppendCheckItem(ID_MONTAGE, with_key(N_("Montage mode: skip discarded parts"), "M")));
    playback->Append(ID_VERIFY_CUT, with_key(N_("Verify the cut (real export join)"), "V"));
    playback->AppendSeparator();
    remember(playback->AppendCheckItem(ID_SCRUB, tr("Scrub on move (audio preview)")));
    if (item_.audio_tracks.size() > 1) {
        auto* tracks = new wxMenu;
        remember(tracks->AppendRadioItem(ID_PREVIEW_DEFAULT, tr("Default track")));
        for (size_t i = 0; i < item_.audio_tracks.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            const std::string summary = item_.audio_tracks[i].get_summary();
            const wxString label = summary.empty()
                                       ? trf("Track {number}", {{"number", number}})
                                       : trf("Track {number}", {{"number", number}}) + ": " + wxString::FromUTF8(summary);
            remember(tracks->AppendRadioItem(ID_FIRST_PREVIEW_TRACK + static_cast<int>(i), label));
        }
        playback->AppendSubMenu(tracks, tr("Preview audio track"));
    }
    return playback;
}

wxMenu* SegmentEditorFrame::_build_navigation_menu() {
    auto remember = [this](wxMenuItem* item) { menu_items_[item->GetId()] = item; };
    auto* navigation = new wxMenu;
    navigation->Append(ID_BACKWARD, with_key(N_("Backward"), "Left"));
    navigation->Append(ID_FORWARD, with_key(N_("Forward"), "Right"));
    navigation->Append(ID_PREVIOUS_CUT, with_key(N_("Previous cut"), "Ctrl+Left"));
    navigation->Append(ID_NEXT_CUT, with_key(N_("Next cut"), "Ctrl+Right"));
    navigation->Append(ID_GO_TO_START, with_key(N_("Go to start"), "Home"));
    navigation->Append(ID_GO_TO_END, with_key(N_("Go to end"), "End"));
    navigation->Append(ID_GO_TO_POSITION, with_accelerator(N_("Go to position..."), "Ctrl+G"));
    navigation->AppendSeparator();
    navigation->Append(ID_PREVIOUS_SILENCE, with_key(N_("Previous silence"), "Alt+Left"));
    navigation->Append(ID_NEXT_SILENCE, with_key(N_("Next silence"), "Alt+Right"));
    navigation->AppendSeparator();
    auto* step = new wxMenu;
    step->Append(ID_FINER_STEP, with_key(N_("Finer step"), "-"));
    step->Append(ID_COARSER_STEP, with_key(N_("Coarser step"), "+"));
    step->AppendSeparator();
    for (size_t i = 0; i < _STEP_CHOICES.size(); ++i)
        remember(step->AppendRadioItem(ID_FIRST_STEP + static_cast<int>(i), tr(_STEP_CHOICES[i].label)));
    navigation->AppendSubMenu(step, tr("Step"));
    return navigation;
}

// Check and radio marks follow the model whichever way a mode was changed.
void SegmentEditorFrame::_sync_menu_marks() {
    auto mark = [this](int id, bool on) {
        const auto found = menu_items_.find(id);
        if (found != menu_items_.end() && found->second->IsChecked() != on) found->second->Check(on);
    };
    mark(ID_MONTAGE, model_.montage());
    mark(ID_SCRUB, model_.scrub());
    mark(ID_ANNOUNCE_TRANSPORT, model_.announce_transport());
    mark(ID_ANNOUNCE_POSITION, model_.announce_position());
    mark(ID_FIRST_STEP + model_.step_index(), true);
    const std::optional<int> preview = model_.preview_audio_index();
    mark(preview ? ID_FIRST_PREVIEW_TRACK + *preview : ID_PREVIEW_DEFAULT, true);
}

void SegmentEditorFrame::on_menu(wxCommandEvent& event) {
    const int id = event.GetId();
    const bool playing = _playing();
    const int selected = _selected_row();
    if (id >= ID_FIRST_STEP && id < ID_FIRST_STEP + static_cast<int>(_STEP_CHOICES.size()))
        return _carry_out(model_.set_step(id - ID_FIRST_STEP));
    if (id == ID_PREVIEW_DEFAULT) return _carry_out(model_.set_preview_audio(std::nullopt, playing));
    if (id >= ID_FIRST_PREVIEW_TRACK && id < ID_FIRST_PREVIEW_TRACK + static_cast<int>(item_.audio_tracks.size()))
        return _carry_out(model_.set_preview_audio(id - ID_FIRST_PREVIEW_TRACK, playing));
    switch (id) {
        case ID_EXPORT_ONE_FILE: return _request_export(EXPORT_MODE_ONE_FILE);
        case ID_EXPORT_SEPARATE: return _request_export(EXPORT_MODE_SEPARATE);
        case ID_SAVE_PROJECT: return _save_project();
        case ID_OPEN_PROJECT: return _open_project();
        case ID_CLOSE: Close(); return;
        case ID_PLAY_STOP: return _carry_out(model_.play_or_stop(playing));
        case ID_PAUSE_RESUME: return _carry_out(model_.pause_or_resume(playing));
        case ID_PLAY_SEGMENT: return _carry_out(model_.play_current_segment(selected));
        case ID_MONTAGE: return _carry_out(model_.set_montage(event.IsChecked(), playing));
        case ID_VERIFY_CUT: return _carry_out(model_.verify_cut(selected));
        case ID_SCRUB: return _carry_out(model_.set_scrub(event.IsChecked(), playing));
        case ID_BACKWARD: return _carry_out(model_.backward(playing));
        case ID_FORWARD: return _carry_out(model_.forward(playing));
        case ID_PREVIOUS_CUT: return _carry_out(model_.previous_cut(playing));
        case ID_NEXT_CUT: return _carry_out(model_.next_cut(playing));
        case ID_GO_TO_START: return _carry_out(model_.go_to_start(playing));
        case ID_GO_TO_END: return _carry_out(model_.go_to_end(playing));
        case ID_GO_TO_POSITION: return _go_to_position();
        case ID_PREVIOUS_SILENCE: return _carry_out(model_.previous_silence(playing));
        case ID_NEXT_SILENCE: return _carry_out(model_.next_silence(playing));
        case ID_FINER_STEP: return _carry_out(model_.finer_step());
        case ID_COARSER_STEP: return _carry_out(model_.coarser_step());
        case ID_UNDO: return _carry_out(model_.undo());
        case ID_REDO: return _carry_out(model_.redo());
        case ID_MARK_START: return _carry_out(model_.mark_region_start());
        case ID_MARK_END: return _carry_out(model_.mark_region_end());
        case ID_ADD_CUT: return _carry_out(model_.add_cut());
        case ID_TOGGLE_KEEP: return _carry_out(model_.toggle_keep(selected));
        case ID_MERGE_NEXT: return _carry_out(model_.merge_with_next(selected));
        case ID_MOVE_START: return _carry_out(model_.move_segment_start(selected));
        case ID_MOVE_END: return _carry_out(model_.move_segment_end(selected));
        case ID_ANNOUNCE_TRANSPORT: return _set_announce_option(ANNOUNCE_TRANSPORT_KEY, event.IsChecked());
        case ID_ANNOUNCE_POSITION: return _set_announce_option(ANNOUNCE_POSITION_KEY, event.IsChecked());
        case ID_SHORTCUTS: return _show_shortcuts();
        default: event.Skip();
    }
}

// Every key pressed in the window reaches this before the focused control;
// the order of the checks is the order in which keys are claimed.
void SegmentEditorFrame::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown();
    const bool playing = _playing();
    const int selected = _selected_row();

    if (key == WXK_ESCAPE) return;  // the editor is closed on purpose only
    if (alt && (key == WXK_LEFT || key == WXK_NUMPAD_LEFT))
        return _carry_out(model_.previous_silence(playing));
    if (alt && (key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT)) return _carry_out(model_.next_silence(playing));
    if (alt) return event.Skip();  // menu mnemonics
    if (key == WXK_SPACE)
        return _carry_out(ctrl ? model_.pause_or_resume(playing) : model_.play_or_stop(playing));
    if (ctrl && (key == WXK_UP || key == WXK_NUMPAD_UP)) return _carry_out(model_.coarser_step());
    if (ctrl && (key == WXK_DOWN || key == WXK_NUMPAD_DOWN)) return _carry_out(model_.finer_step());
    if (is_typed(event, '+') || key == WXK_NUMPAD_ADD) return _carry_out(model_.coarser_step());
    if (is_typed(event, '-') || key == WXK_NUMPAD_SUBTRACT) return _carry_out(model_.finer_step());
    if (!ctrl) {
        switch (key < 128 ? std::toupper(key) : key) {
            case 'S': return _carry_out(model_.mark_region_start());
            case 'E': return _carry_out(model_.mark_region_end());
            case 'X': return _carry_out(model_.add_cut());
            case 'K': return _carry_out(model_.toggle_keep(selected));
            case 'V': return _carry_out(model_.verify_cut(selected));
            case 'M': return _carry_out(model_.toggle_montage(playing));
            default: break;
        }
    }
    switch (key) {
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE: return _carry_out(model_.merge_with_next(selected));
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT: return _carry_out(ctrl ? model_.previous_cut(playing) : model_.backward(playing));
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT: return _carry_out(ctrl ? model_.next_cut(playing) : model_.forward(playing));
        case WXK_HOME:
        case WXK_NUMPAD_HOME: return _carry_out(model_.go_to_start(playing));
        case WXK_END:
        case WXK_NUMPAD_END: return _carry_out(model_.go_to_end(playing));
        default: event.Skip();
    }
}

void SegmentEditorFrame::_show_shortcuts() {
    wxMessageBox(tr(SHORTCUTS_TEXT), tr("Keyboard shortcuts"), wxOK | wxICON_INFORMATION, this);
}

}  // namespace tovrelle::ui
