// Adding media: the Add Files and Add Folder dialogs, pasted files, paths
// from the command line and from later starts of the program.
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/arrstr.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include "core/base/logger.h"
#include "ui/models/media_list_texts.h"
#include "core/media/parallel_probe.h"
#include "core/app/single_instance.h"
#include "ui/main_window/file_list_panel.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/close_key.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// Time between two looks for paths from later starts of the program.
constexpr int kWatcherIntervalMs = 700;

// Empty names are dropped, so the result can be shorter than the input.
std::vector<std::string> to_utf8(const wxArrayString& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths)
        if (!path.empty()) out.push_back(path.utf8_string());
    return out;
}

// A clipboard that cannot be opened, holds no files or gives no data all end in an empty result,
// which on_paste_files reports with one text.
std::vector<std::string> clipboard_file_names() {
    std::vector<std::string> names;
    // Keeps the clipboard open until the function returns, by whichever way.
    wxClipboardLocker locker;
    if (!locker) return names;
    if (!wxTheClipboard->IsSupported(wxDF_FILENAME)) return names;
    wxFileDataObject data;
    if (!wxTheClipboard->GetData(data)) return names;
    // The toolkit splits a URI list at CR LF only; a list whose lines end in a
    // bare line feed arrives as one name holding the remaining URIs.
    for (const auto& name : data.GetFilenames()) {
        // The zero turns off the escape character of wxSplit, by default a backslash, so a
        // backslash in a name stays an ordinary character.
        for (wxString line : wxSplit(name, '\n', '\0')) {
            line.Trim(true).Trim(false);
            if (line.empty()) continue;
            // A file URI is decoded to a path, with %20 becoming a space; a plain path goes on as
            // it is.
            if (line.StartsWith("file:")) line = wxFileName::URLToFileName(line).GetFullPath();
            names.push_back(line.utf8_string());
        }
    }
    return names;
}

}  // namespace

// A kind without a panel makes at() throw, and callers use the result without testing it.
MediaListView* MainWindow::_list_view(MediaKind kind) const { return panels_.at(kind)->list(); }

// The commands a user gives for adding stop here when paths would have to wait. Paths from outside
// are queued instead, in add_external_paths.
void MainWindow::on_add_files() {
    if (run_.must_defer_paths()) return;
    wxFileDialog dialog(this, tr("Open Media"), wxEmptyString, wxEmptyString,
                        tr("Media Files") + "|" + wxString::FromUTF8(SUPPORTED_MEDIA_WILDCARD),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<CollectedMedia> entries;
    // Files picked singly have no chosen folder above them, so their relative folder stays empty.
    for (const auto& path : to_utf8(chosen)) entries.push_back({path, ""});
    const AddResult result = _process_added_files(entries);
    if (result.count > 0) _announce_status(trf("{count} file(s) added.", {{"count", std::to_string(result.count)}}));
}

void MainWindow::on_add_folder() {
    if (run_.must_defer_paths()) return;
    wxDirDialog dialog(this, tr("Select a folder to add"), wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    // The last argument leaves the focus where it is; pasted and external paths move it to the
    // first new row.
    const size_t found = _collect_and_add({dialog.GetPath().utf8_string()},
                                          tr("No compatible media files found in this folder."), false);
    if (found > 0) _announce_status(trf("{count} file(s) added from folder.", {{"count", std::to_string(found)}}));
}

void MainWindow::on_paste_files() {
    if (run_.must_defer_paths()) return;
    const std::vector<std::string> names = clipboard_file_names();
    if (names.empty()) {
        _set_status(tr("Clipboard does not contain files or folders."));
        return;
    }
    const size_t found = _collect_and_add(names, tr("No compatible media files found in the clipboard."), true);
    if (found > 0)
        _announce_status(trf("{count} file(s) pasted from the clipboard.", {{"count", std::to_string(found)}}));
}

// Takes paths from the timer and from the queue of deferred ones. During a run they are kept and
// the user is told; during another add they are kept silently; otherwise they are added at once.
void MainWindow::add_external_paths(const std::vector<std::string>& paths) {
    if (run_.busy()) {
        run_.defer_paths(paths);
        _set_status(trf("{count} file(s) received; they will be added when the current conversion finishes.",
                        {{"count", std::to_string(paths.size())}}));
        return;
    }
    // Files being probed keep the event loop turning: paths arriving then
    // wait for that add to end instead of starting a second one inside it.
    if (run_.adding()) {
        run_.defer_paths(paths);
        return;
    }
    _collect_and_add(paths, tr("No compatible media files found."), true);
}

size_t MainWindow::_collect_and_add(const std::vector<std::string>& paths, const wxString& nothing_found,
                                    bool focus_first) {
    _ensure_content_panel();
    std::vector<CollectedMedia> found;
    {
        wxBusyCursor busy;
        found = collect_media_paths(paths);
    }
    if (found.empty()) {
        wxMessageBox(nothing_found, tr("Info"), wxOK | wxICON_INFORMATION, this);
        _set_status(nothing_found);
        return 0;
    }
    const AddResult result = _process_added_files(found);
    if (focus_first) _post_focus(result.first_added_target);
    return found.size();
}

// The timer repeats by default, so one start is enough.
void MainWindow::start_external_paths_watcher() { external_paths_timer_.Start(kWatcherIntervalMs); }

void MainWindow::_on_watcher_tick(wxTimerEvent&) {
    // While files are being read the relay stays where it is: a close asked
    // for meanwhile would otherwise take relayed files down with the window.
    if (IsBeingDeleted() || run_.adding() || run_.window_closing()) return;
    const std::vector<std::string> paths = drain_paths();
    if (paths.empty()) return;
    const FileProber reading_with = prober_;  // shares its stop with the window's
    add_external_paths(paths);
    if (reading_with.stopped()) {
        // Their add was given up for a close: the next start lists them.
        push_paths(paths);
        return;
    }
    if (IsIconized()) Iconize(false);
    Raise();
    RequestUserAttention();
}

void MainWindow::_abandon_adding_for_close() {
    if (run_.request_close_while_adding()) prober_.stop();
}

// The paths leave the queue first and may go back into it, if a run has begun by the time this
// posted call is made.
void MainWindow::_drain_pending_external_paths() {
    const std::vector<std::string> paths = run_.take_deferred_paths();
    if (!paths.empty()) add_external_paths(paths);
}

AddResult MainWindow::_process_added_files(const std::vector<CollectedMedia>& entries) {
    AddResult result;
    if (!run_.begin_adding()) return result;
    struct EndAdding {
        MainWindow* window;
        ~EndAdding() {
            if (window->run_.end_adding()) {
                // No relayed path is taken between here and the close; the
                // stopped prober is done with (should the close be refused,
                // the watcher starts again and the next add gets a fresh one).
                window->external_paths_timer_.Stop();
                window->prober_ = FileProber();
                post_to_window(window, [window = window] { window->Close(); });
                return;
            }
            if (window->run_.has_deferred_paths())
                post_to_window(window, [window = window] { window->_drain_pending_external_paths(); });
        }
    } end_adding{this};
    std::vector<CollectedMedia> supported;
    for (const auto& entry : entries) {
        if (!is_supported_media_path(entry.path)) {
            LOG_INFO("Fichier non pris en charge ignoré à l'import : {}", entry.path);
            continue;
        }
        supported.push_back(entry);
    }

    std::vector<MediaMetadata> records;
    {
        wxBusyCursor busy;
        std::vector<std::string> paths;
        for (const auto& entry : supported) paths.push_back(entry.path);
        // Probes run on worker threads; meanwhile the window keeps painting and
        // answering the screen reader, but takes no input until the list is complete.
        records = probe_files_in_order(prober_, paths, default_probe_workers(), [this] {
            if (auto* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
            // Keys wait for the add, except the one that closes the window.
            if (take_pending_close_key()) _abandon_adding_for_close();
        });
    }
    // Closing: nothing more is listed; the window goes once this unwinds.
    if (run_.close_after_adding()) return result;

    for (size_t i = 0; i < records.size(); ++i) {
        MediaMetadata item = std::move(records[i]);
        item.choices.track_settings.reset();
        item.relative_dir = supported[i].relative_dir;
        const MediaKind kind = media_kind_of(item);
        const int row = _append_media_metadata(std::move(item));
        if (!result.first_added_target) result.first_added_target = AddedTarget{kind, row};
        ++result.count;
    }
    _update_ui_state();
    if (result.count > 0) _set_status(trf("{count} file(s) added.", {{"count", std::to_string(result.count)}}));
    return result;
}

// Appends to the store and then to the view of the same kind. Both grow at the end, which keeps
// the row number equal to the item's index.
int MainWindow::_append_media_metadata(MediaMetadata item) {
    const auto [kind, row] = media_.append(std::move(item));
    MediaListView* list = _list_view(kind);
    // The item was moved into the store, so the texts are built from the stored record and not
    // from the parameter.
    const MediaRowTexts texts = build_media_row_texts(media_.items(kind)[static_cast<size_t>(row)]);
    list->append_row(wxString::FromUTF8(texts.filename), wxString::FromUTF8(texts.details),
                     wxString::FromUTF8(texts.status));
    return list->row_count() - 1;
}

void MainWindow::_set_list_row(MediaListView* list, int row, const MediaMetadata& item) {
    const MediaRowTexts texts = build_media_row_texts(item);
    list->set_row(row, wxString::FromUTF8(texts.filename), wxString::FromUTF8(texts.details),
                  wxString::FromUTF8(texts.status));
}

// Posted, so the focus moves after the current handler has finished. The target is copied because
// the caller's result is gone by then.
void MainWindow::_post_focus(const std::optional<AddedTarget>& target) {
    if (!target) return;
    post_to_window(this, [this, copy = *target] { _focus_added_media_list_item(copy); });
}

void MainWindow::_focus_added_media_list_item(const AddedTarget& target) {
    MediaListView* list = _list_view(target.kind);
    // The list may have changed between the posting and this call.
    if (target.row < 0 || target.row >= list->row_count()) return;
    if (notebook_->IsShown()) {
        for (size_t page = 0; page < tab_order_.size(); ++page) {
            if (tab_order_[page] != target.kind) continue;
            notebook_->ChangeSelection(page);  // no page-changed event
            // As the switch raises no event, the current kind and its formats have to be updated
            // by hand.
            current_kind_ = target.kind;
            _update_formats_dropdown();
            break;
        }
    }
    if (!list->IsShownOnScreen()) return;
    list->select_only(target.row);
    list->focus_from_keyboard();
}

}  // namespace tovrelle::ui
