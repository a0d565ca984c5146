// The "Cut / Split" editor as the main window opens it (the editor-windows
// controller owns the windows), and the two calls the editor makes back:
// choosing an export's format and starting the export.
#include <wx/msgdlg.h>
#include <wx/choice.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "core/base/utf8_path.h"
#include "core/edit/segment_export.h"
#include "core/edit/segments.h"
#include "core/formats/formatting.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/segment_editor/segment_editor_frame.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {

void MainWindow::on_open_segment_editor(MediaKind kind, int row) {
    if (run_.busy()) return;
    const auto& items = media_.items(kind);
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
    editors_.open_segment_editor(items[static_cast<size_t>(row)]);
}

ExportFormatChoice MainWindow::_choose_export_format_settings(wxWindow* parent, const MediaMetadata&) {
    // The keys of the drop-down as it is now: the export serves the list it shows.
    const std::vector<std::string> keys = format_keys_;
    if (keys.empty()) return {};
    wxArrayString labels;
    for (const std::string& key : keys)
        labels.Add(wxString::FromUTF8(build_format_label(key, media_kind_key(current_kind_))));
    const int preselected = std::max(format_choice_->GetSelection(), 0);
    const std::optional<size_t> chosen =
        _choose_format_index(parent, tr("Output format for the export:"), tr("Export settings"), labels, preselected);
    if (!chosen || *chosen >= keys.size()) return {};
    const std::string& key = keys[*chosen];

    SettingsDialog dialog(parent, labels[*chosen], current_kind_ == MediaKind::video, settings_.format_settings(key),
                          key);
    if (dialog.ShowModal() != wxID_OK) return {};
    // For this export only: the stored settings stay as they are.
    Json settings = dialog.get_settings();
    settings["ffmpeg_threads"] = settings_.ffmpeg_threads();
    settings["preserve_metadata"] = settings_.preserve_metadata();
    settings["m4b_chapter_naming"] = settings_.m4b_chapter_naming();
    return {key, std::move(settings)};
}

bool MainWindow::_run_segment_export(wxWindow* parent, const MediaMetadata& item, SegmentPlan& plan,
                                     const std::string& mode, const std::string& format_key, const Json& settings) {
    if (format_key.empty()) return false;
    if (run_.busy()) {
        wxMessageBox(tr("A conversion is already running. Please wait for it to finish."), tr("Please wait"),
                     wxOK | wxICON_INFORMATION, parent);
        return false;
    }
    // The user goes on in the editor's list: its dialogs have had the focus
    // since the command, so the place is the editor's, not the focus now.
    FocusPlace origin;
    if (auto* editor = dynamic_cast<SegmentEditorFrame*>(parent)) {
        origin.other_window = editor;
        origin.window = editor->focus_home();
    }
    _remember_run_origin(std::move(origin));
    if (mode == EXPORT_MODE_SEPARATE) {
        // One file per kept region: a one-item batch whose item carries the
        // plan only while the manager turns it into kept-region jobs.
        const std::optional<fs::path> output_dir = _conversion_output_folder(parent);
        if (!output_dir) return false;
        std::vector<MediaMetadata> items{item};
        items.front().segment_plan = std::make_shared<SegmentPlan>(plan);
        // The list's rows are items, not the cut's jobs: no row follows them.
        const bool started = _start_batch(parent, items, format_key, settings, *output_dir, nullptr, tr("Cutting..."),
                                          tr("Cutting..."));
        items.front().segment_plan.reset();
        return started;
    }

    std::vector<KeptRegion> regions = kept_regions(plan);
    if (regions.empty()) return false;
    const fs::path source = utf8_to_path(item.full_path);
    // Over the editor: saving or cancelling brings the user back there.
    const fs::path output = _ask_output_file(parent, cut_output_folder(settings_.resolve_output_folder(), source),
                                             cut_proposed_name(source, format_key));
    if (output.empty()) return false;
    return long_run_.start(parent, LongRunKind::cut,
                           std::make_unique<SegmentExportTask>(item, std::move(regions), format_key, settings, output));
}

}  // namespace tovrelle::ui
