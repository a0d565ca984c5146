#pragma once
// The "Cut / Split" window: cuts one media file into kept and discarded
// segments by keyboard and by ear. Every decision is SegmentEditorModel's;
// this frame turns keys and menu items into calls on the model and carries
// out what each call answers (the player, the list, the status texts, the
// speech, the boxes). Not modal: the main window stays usable.
#include <wx/frame.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/audio/audio_player.h"
#include "core/base/json.h"
#include "core/edit/cut_project_read.h"
#include "ui/models/segment_editor_model.h"
#include "core/media/probe.h"
#include "ui/models/segment_editor_keys.h"
#include "ui/widgets/post_to_window.h"

class wxMenu;
class wxMenuItem;
class wxStaticText;

namespace tovrelle {
class SettingsStore;
class SilenceDetection;
}  // namespace tovrelle

namespace tovrelle::ui {

class LargeListView;

// The format and settings chosen for one export; an empty key when the user cancelled.
struct ExportFormatChoice {
    std::string format_key;
    Json settings = Json::object();
};

// What the editor asks of the window that opened it.
struct SegmentEditorHost {
    // Starts an export of the live plan in `mode` (EXPORT_MODE_ONE_FILE or
    // EXPORT_MODE_SEPARATE); true when it started.
    std::function<bool(const MediaMetadata& item, SegmentPlan& plan, const std::string& mode,
                       const std::string& format_key, const Json& settings)>
        run_export;
    // Asks for the export's format and settings, with `parent` over its dialogs.
    std::function<ExportFormatChoice(wxWindow* parent, const MediaMetadata& item)> choose_settings;
    // The live settings, where the announcement options are kept, and how to save them.
    SettingsStore* settings = nullptr;
    std::function<void()> save_settings;
};

class SegmentEditorFrame final : public wxFrame {
public:
    // Builds and shows the window; `item` must have a known duration.
    SegmentEditorFrame(wxWindow* parent, MediaMetadata item, SegmentEditorHost host);
    ~SegmentEditorFrame() override;

    // The control the user works in: where the focus comes back after an export.
    wxWindow* focus_home() const;

private:
    // window, list and status (segment_editor_frame.cpp)
    void _build_controls();
    // Does what a command's answer asks, in the order the model gives.
    void _carry_out(const EditorResponse& response);
    // Writes the rows an edit changed, then selects `select_row` (else the
    // row that was selected).
    void _refresh_list(RowsUpdate rows, std::optional<int> select_row);
    void _select_row(int row);
    void _refresh_position();
    void _refresh_status(const std::string& message = {});
    int _selected_row() const;
    bool _playing() const;
    void on_close(wxCloseEvent& event);

    // menus and keys (segment_editor_menus.cpp)
    void _build_menu_bar();
    wxMenu* _build_playback_menu();
    wxMenu* _build_navigation_menu();
    void _sync_menu_marks();
    void on_menu(wxCommandEvent& event);
    void on_char_hook(wxKeyEvent& event);
    // `checked`: the new state of the menu's check item, for the commands that set one.
    void _run_command(EditorCommand command, bool checked = false);
    void _show_shortcuts();

    // files, export and typed positions (segment_editor_files.cpp)
    void _save_project();
    void _open_project();
    // Goes on with an opened project once it is read, at once or off the
    // window's thread: the error box, the other-file question, the plan.
    void _project_read(CutProjectReadOutcome outcome);
    void _request_export(const char* mode);
    void _go_to_position();
    void _set_announce_option(const char* key, bool on);

    // player and silence detection (segment_editor_playback.cpp)
    void _drive_player(const PlayerCommand& command);
    void _start_silence_detection();
    void _stop_background_work();

    MediaMetadata item_;
    std::filesystem::path media_path_;
    SegmentEditorHost host_;
    SegmentEditorModel model_;

    LargeListView* list_ = nullptr;
    wxStaticText* total_duration_ = nullptr;
    wxStaticText* position_line_ = nullptr;
    std::map<int, wxMenuItem*> menu_items_;  // by command id
    bool closed_ = false;

    // Declared before the workers: the callbacks they hold copy it, and the
    // last copy must go on this thread, after the workers have stopped.
    WindowPoster poster_;
    AudioPlayer player_;
    std::unique_ptr<SilenceDetection> detection_;
    std::unique_ptr<CutProjectRead> project_read_;  // a big project being read
};

}  // namespace tovrelle::ui
