#pragma once
// The program's only frame: the media lists, the format choice and every
// flow that starts from them.
#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/update_throttle.h"
#include "core/batch/batch_records.h"
#include "core/settings/program_settings_store.h"
#include "core/media/media_paths.h"
#include "core/media/probe.h"
#include "ui/main_window/announcement_controller.h"
#include "ui/main_window/controller_host.h"
#include "ui/main_window/editor_windows_controller.h"
#include "ui/main_window/long_run_controller.h"
#include "ui/main_window/report_gate_controller.h"
#include "ui/main_window/update_check_controller.h"
#include "ui/models/batch_rows.h"
#include "ui/models/batch_update_inbox.h"
#include "ui/models/command_table.h"
#include "ui/models/error_report_flow.h"
#include "ui/models/long_run_flow.h"
#include "ui/models/media_collection.h"
#include "ui/models/run_controller.h"
#include "ui/models/run_focus.h"

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxGauge;
class wxMenuItem;
class wxNotebook;
class wxPanel;
class wxStaticBox;
class wxStaticText;

namespace tovrelle {
class BatchConversionManager;
struct Preset;
struct SegmentPlan;
}  // namespace tovrelle

namespace tovrelle::ui {

class FileListPanel;
class MediaListView;
struct ExportFormatChoice;

struct AddedTarget {
    MediaKind kind = MediaKind::audio;
    int row = -1;
};

// Where the keyboard focus was, so it can go back there after the layout
// changes or a run hides the control that had it.
struct FocusPlace {
    wxWeakRef<wxWindow> window;
    std::optional<MediaKind> list;  // set when the focus was in a media list
    int row = -1;
    // The other top-level window that held it (the "Cut / Split" editor).
    wxWeakRef<wxWindow> other_window;
};

struct AddResult {
    int count = 0;
    std::optional<AddedTarget> first_added_target;
};

// The host of the window's controllers (updates, announcements, the report
// gate, the long task, the editor windows): it lends them its frame, its
// settings and its busy state, and keeps the media lists and runs itself.
class MainWindow final : public wxFrame, private ControllerHost, private LongRunHost {
public:
    MainWindow();
    ~MainWindow() override;

    // Paths from the command line or a later start of the program.
    void add_external_paths(const std::vector<std::string>& paths);
    void start_external_paths_watcher();

    // The live settings: other windows change them in place and save through here.
    SettingsStore& settings() override { return settings_; }
    void save_settings() override;

    // Once, right after the window is shown: makes this installation's id
    // when there is none, then asks for an announcement; the automatic update
    // check is scheduled once that has been handled.
    void check_announcement_at_startup() { announcements_.check_at_startup(); }

private:
    // what the controllers are lent (main_window.cpp, main_window_run.cpp)
    wxFrame& frame() override { return *this; }
    bool run_busy() const override { return run_.busy(); }
    void show_status(const wxString& text) override { _set_status(text); }
    void announce_status(const wxString& text) override { _announce_status(text); }
    RunController& run_state() override { return run_; }
    void enter_task_busy(wxWindow* asker, const wxString& text) override;
    void leave_busy() override { _leave_busy_state(); }
    void show_task_progress(int percent, const wxString& text) override;
    void return_focus_after_run() override { _return_focus_after_run(); }
    void close_after_run() override { _close_after_run(); }
    wxWindow* run_message_parent() const override { return _run_message_parent(); }

    // construction, layout and the format choice (main_window.cpp)
    void _build_panels();
    // The lists and conversion controls, hidden in the empty window: built
    // once, when first needed. Everything that may reach them starts here: a
    // key (the frame's key hook), a menu command, the empty window's buttons,
    // an add of files, and the state update once files are listed or a run
    // is going.
    void _ensure_content_panel();
    void _build_content_panel();
    void _apply_accessible_names();
    void _apply_content_accessible_names();
    void _set_status(const wxString& text);
    // For the result of a command the user gave from the keyboard: the status
    // bar is read only on demand, so the text is also spoken once.
    void _announce_status(const wxString& text);
    void _update_ui_state();
    void _update_layout_strategy();
    void _apply_merge_rule();
    void _update_formats_dropdown();
    void on_page_changed(wxCommandEvent& event);
    void on_format_changed(wxCommandEvent& event);
    void on_open_settings(wxCommandEvent& event);
    std::optional<std::string> _selected_format_key() const;

    // adding media (main_window_media.cpp)
    void on_add_files();
    void on_add_folder();
    void on_paste_files();
    void _on_watcher_tick(wxTimerEvent& event);
    // A close asked for while files are read: their probes end now and the
    // window closes as soon as the add unwinds.
    void _abandon_adding_for_close();
    void _drain_pending_external_paths();
    // Collects files and folders and lists what they hold; with nothing
    // usable, tells the user. Returns the number of files collected.
    size_t _collect_and_add(const std::vector<std::string>& paths, const wxString& nothing_found,
                            bool focus_first);
    AddResult _process_added_files(const std::vector<CollectedMedia>& entries);
    int _append_media_metadata(MediaMetadata item);
    void _set_list_row(MediaListView* list, int row, const MediaMetadata& item);
    void _focus_added_media_list_item(const AddedTarget& target);
    void _post_focus(const std::optional<AddedTarget>& target);
    MediaListView* _list_view(MediaKind kind) const;

    // commands, menus and keys (main_window_commands.cpp)
    void _build_menu_bar();
    void _run_command(MainCommand command);
    void _apply_enable_rules();
    void on_open_documentation();

    // Preferences and the restart that applies a new language (main_window_preferences.cpp)
    void on_preferences();
    // Starts a new process of this program with this one's arguments, then
    // closes the window; on failure shows `failure_message` and stays.
    bool _restart_application(const wxString& failure_message);
    void on_char_hook(wxKeyEvent& event);
    bool _focus_in_text_entry() const;
    std::optional<MediaKind> _focused_list() const;
    // `even_when_disabled`: a greyed-out button whose handler says why it
    // cannot act still gets its key, so the user is not met with silence.
    bool _try_button_mnemonic(wxButton* button, int key_code, bool even_when_disabled = false);
    FocusPlace _focus_place() const;
    void _restore_focus(const FocusPlace& place);
    // Around a long run (main_window_run_focus.cpp): where the focus was when
    // the user asked for it, and the places the busy state and its end give it.
    FocusOrigin _focus_origin(const FocusPlace& place) const;
    void _remember_run_origin(FocusPlace place);
    void _focus_run_start();
    void _focus_list_row(const FocusPlace& place);
    void _return_focus_after_run();
    // The window the run's messages go over: the one that asked for the run.
    wxWindow* _run_message_parent() const;
    void _move_media_item(int direction);
    void on_remove_selected();
    void on_clear_list();
    void on_select_all();

    // any long run: busy state, Stop, closing during it (main_window_run.cpp)
    void on_stop();
    void on_close_window(wxCloseEvent& event);
    // `batch_list`: the list whose Status column follows the run, or nullptr.
    void _enter_busy_state(const wxString& progress_text, const wxString& status_text,
                           MediaListView* batch_list);
    void _leave_busy_state();
    // After a stop: offers to delete the files the stopped work had begun.
    void _maybe_prompt_delete_partial_outputs(const std::vector<std::filesystem::path>& stopped_output_paths);
    // After the run the user stopped to close the window.
    void _close_after_run();
    // Closing: no relayed path is taken any more, and those still waiting
    // are handed to the next start.
    void _stop_taking_paths();

    // batch conversions (main_window_batch.cpp)
    void on_convert();
    // The output folder of a conversion by output_mode (empty: beside each
    // source); none when the user cancelled the folder dialog.
    std::optional<std::filesystem::path> _conversion_output_folder(wxWindow* parent);
    // Enters the busy state and starts a batch of `items`; false when it
    // could not start (the error was shown over `parent`).
    bool _start_batch(wxWindow* parent, const std::vector<MediaMetadata>& items, const std::string& format_key,
                      const Json& settings, const std::filesystem::path& output_dir, MediaListView* list,
                      const wxString& progress_text, const wxString& status_text);
    // How far the batch's own thread is in making the jobs of a big batch.
    void _show_batch_preparation(int done, int total);
    // Everything the batch's threads left in `inbox` since the last call.
    void _take_batch_updates(BatchUpdateInbox& inbox);
    void _on_batch_job_update(const JobUpdate& update);
    void _on_batch_progress_update(const BatchSummary& summary);
    void _on_batch_complete(const BatchCompletion& completion);
    // The summary box and status, the offer to delete partial outputs after a
    // stop; nothing but that offer when the window is closing.
    void _tell_batch_end(const BatchCompletion& completion, bool close_confirmed);
    void _open_batch_output_folder_if_needed(const BatchCompletion& completion);

    // the list's context menu and the per-item actions it offers
    // (main_window_item_menu.cpp, main_window_item_actions.cpp)
    void _bind_item_menu();
    void on_list_item_right_click(MediaKind kind, int row);
    void on_context_menu(MediaKind kind, wxContextMenuEvent& event);
    // The menu's row: the one the request names, or the one under a mouse
    // position, or the first selected one, or the focused one; -1 when none.
    int _resolve_context_menu_target(MediaKind kind, int event_row, const wxPoint& screen_position,
                                     bool& at_pointer);
    std::vector<int> _resolve_metadata_target_indices(MediaKind kind, int row, bool from_right_click) const;
    void _open_item_menu(MediaKind kind, int event_row, const wxPoint& screen_position, bool from_right_click);
    void _on_output_settings(MediaKind kind, const std::vector<int>& target_rows);
    void _on_reset_output_settings(MediaKind kind, const std::vector<int>& target_rows);
    void _on_split_embedded_cue(MediaKind kind, int row);
    void _on_convert_as_single_file(MediaKind kind, int row);
    void _on_preview_tracks(MediaKind kind, int row);
    void _rewrite_rows(MediaKind kind, const std::vector<int>& rows);
    // The single-choice dialog of output formats over the drop-down's keys,
    // named for the screen reader; the chosen index, none on Cancel.
    std::optional<size_t> _choose_format_index(wxWindow* parent, const wxString& prompt, const wxString& title,
                                               const wxArrayString& labels, int preselected);
    // The rows selected just before a right-click narrowed the selection to
    // the clicked row; they serve the menu that right-click opens.
    std::vector<int> _context_selected_indices;
    // Set while a menu is up: one request, one menu.
    bool item_menu_open_ = false;

    // track choices for video items (main_window_tracks.cpp). `menu_row` is
    // the row the menu was opened on; `target_rows` the rows the action acts
    // on (ascending, the menu row alone when only it is concerned).
    void _on_manage_tracks(MediaKind kind, int menu_row, const std::vector<int>& target_rows);
    void _on_choose_audio_track(MediaKind kind, int menu_row, const std::vector<int>& target_rows);

    // merging into one file, a task of the long-run controller (main_window_long_run.cpp)
    void on_merge();
    // The save dialog of a merge or cut; empty when cancelled.
    std::filesystem::path _ask_output_file(wxWindow* parent, const std::filesystem::path& folder,
                                           const std::string& name);

    // the "Cut / Split" editor and its exports (main_window_segment_editor.cpp)
    void on_open_segment_editor(MediaKind kind, int row);
    ExportFormatChoice _choose_export_format_settings(wxWindow* parent, const MediaMetadata& item);
    // `editor`: the window that asked, over which the boxes go.
    bool _run_segment_export(wxWindow* editor, const MediaMetadata& item, SegmentPlan& plan,
                             const std::string& mode, const std::string& format_key, const Json& settings);

    // tags and covers, for conversion or in place (main_window_metadata.cpp)
    void _on_edit_metadata(MediaKind kind, const std::vector<int>& target_rows);
    // The in-place retags under way and waiting (one runs at a time),
    // defined with the flow.
    struct InPlaceRetag;
    void _start_inplace_retag(MediaKind kind, std::vector<MediaMetadata> items, const MetadataOverrides& overrides,
                              const std::string& autodetect_kind);
    void _start_next_retag();
    void _on_inplace_retag_finished();
    std::shared_ptr<InPlaceRetag> inplace_retag_;

    // presets (main_window_presets.cpp). `target_rows`: the rows a preset's
    // tag template goes on; none: every item of the current list.
    void on_open_presets(std::optional<std::vector<int>> target_rows = std::nullopt);
    void _apply_preset(const Preset& preset, const std::optional<std::vector<int>>& target_rows);

    // support and error reports, each through the report gate (main_window_support.cpp)
    // What the window tells a problem report about itself (window thread).
    Json collect_support_context() const;
    void on_contact_support();
    // After a batch: its first reportable failure, through the gate.
    void _offer_error_report(std::optional<JobUpdate> failure);
    void _open_error_report_dialog(const JobUpdate& payload);
    bool _error_report_dialog_open() const;
    wxWeakRef<wxWindow> error_report_dialog_;            // modeless; gone once destroyed
    FirstReportableFailure batch_failure_to_report_;
    // What was last loaded or saved: a close saves only a store that changed
    // since (a modeless dialog may have remembered an address in it).
    Json last_saved_settings_;
    void _save_settings_if_changed();

    // state
    SettingsStore settings_;
    MediaCollection media_;
    MediaKind current_kind_ = MediaKind::audio;
    std::vector<MediaKind> tab_order_;      // the notebook's pages, when it shows
    std::vector<std::string> format_keys_;  // the format choice's entries
    RunController run_;

    // widgets
    wxPanel* main_panel_ = nullptr;
    wxBoxSizer* main_sizer_ = nullptr;
    wxPanel* empty_panel_ = nullptr;
    wxStaticText* empty_message_ = nullptr;
    wxButton* empty_add_files_button_ = nullptr;
    wxButton* empty_presets_button_ = nullptr;
    wxPanel* content_panel_ = nullptr;
    wxBoxSizer* content_sizer_ = nullptr;
    wxNotebook* notebook_ = nullptr;
    std::map<MediaKind, FileListPanel*> panels_;
    wxStaticBox* settings_box_ = nullptr;
    wxStaticText* convert_to_label_ = nullptr;
    wxChoice* format_choice_ = nullptr;
    wxButton* settings_button_ = nullptr;
    wxButton* presets_button_ = nullptr;
    wxGauge* progress_gauge_ = nullptr;
    wxStaticText* progress_label_ = nullptr;
    wxButton* start_button_ = nullptr;
    wxButton* merge_button_ = nullptr;
    wxButton* stop_button_ = nullptr;
    std::map<MainCommand, wxMenuItem*> menu_items_;

    wxTimer external_paths_timer_;
    FileProber prober_;
    std::unique_ptr<BatchConversionManager> batch_manager_;
    // The window that asked for the run (an editor for a cut export): its
    // end is told over it, so the user comes back where they were.
    wxWeakRef<wxWindow> run_asker_;
    MediaListView* batch_list_ = nullptr;
    // Read when the batch starts: a later change in Preferences is for the next run.
    bool batch_opens_output_folder_ = false;
    // Where the user was when they asked for the run, taken before any
    // dialog of the command (a dialog's focus is no place to come back to).
    FocusPlace focus_before_run_;
    // Progress arrives many times a second; the screen reader is told at
    // most twice a second, and only of texts that changed.
    UpdateThrottle progress_throttle_{std::chrono::milliseconds(500)};
    BatchRows batch_rows_;  // what each row of the batch list shows
    std::shared_ptr<BatchUpdateInbox> batch_inbox_;  // the running batch's updates on their way here

    // the controllers, last: made once the rest stands, gone before it
    UpdateCheckController updates_{*this};
    ReportGateController report_gate_{*this, updates_};
    AnnouncementController announcements_{*this, updates_};
    LongRunController long_run_{*this, *this};
    EditorWindowsController editors_;
};

}  // namespace tovrelle::ui
