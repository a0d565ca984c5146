// Merging the current list into one file, a task the long-run controller
// holds the window busy with, and the save dialog it shares with the cut.
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>


#include "core/base/utf8_path.h"
#include "core/merge/merge_task.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {

void MainWindow::on_merge() {
    if (run_.busy()) return;
    const std::string refusal = merge_refusal(current_kind_, media_.items(current_kind_));
    if (!refusal.empty()) {
        // Said where the key was pressed: in the status bar and in a box,
        // after which the focus is back on the control the user was on.
        const wxString text = wxString::FromUTF8(refusal);
        const FocusPlace place = _focus_place();
        _set_status(text);
        wxMessageBox(text, tr("Info"), wxOK | wxICON_INFORMATION, this);
        _restore_focus(place);
        return;
    }
    _remember_run_origin(_focus_place());
    const std::vector<MediaMetadata> items = mergeable_items(media_.items(merge_source_kind(current_kind_)));
    const auto format_key = _selected_format_key();
    if (!format_key) return;
    Json settings = settings_.job_settings(*format_key);
    settings["m4b_chapter_naming"] = settings_.m4b_chapter_naming();

    const MergeFolder proposed =
        merge_output_folder(settings_.resolve_output_folder(), utf8_to_path(items.front().full_path));
    fs::path folder = proposed.folder;
    if (proposed.asks) {
        wxDirDialog dialog(this, tr("Select Output Folder"));
        if (dialog.ShowModal() != wxID_OK) return;
        folder = utf8_to_path(dialog.GetPath().utf8_string());
    }
    const fs::path output = _ask_output_file(this, folder, merge_proposed_name(*format_key));
    if (output.empty()) return;

    long_run_.start(this, LongRunKind::merge, std::make_unique<MergeTask>(items, *format_key, settings, output));
}

// An empty path means the dialog was cancelled. The question about overwriting is asked by the
// dialog itself.
fs::path MainWindow::_ask_output_file(wxWindow* parent, const fs::path& folder, const std::string& name) {
    wxFileDialog dialog(parent, tr("Select Output File"), wxString::FromUTF8(path_to_utf8(folder)),
                        wxString::FromUTF8(name), wxFileSelectorDefaultWildcardStr,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    return utf8_to_path(dialog.GetPath().utf8_string());
}

}  // namespace tovrelle::ui
