// The context menu's per-item actions that need no dialog of their own:
// output settings, the embedded cue sheet split and its track preview.
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>

#include <memory>

#include "core/cue/cue.h"
#include "core/formats/formatting.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/models/item_menu.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

// Asks for a format, then for its settings, and stores both as an override on each chosen item.
// Cancelling either dialog leaves every item as it was.
void MainWindow::_on_output_settings(MediaKind kind, const std::vector<int>& target_rows) {
    if (run_.busy()) return;
    auto& items = media_.items(kind);
    const std::vector<int> rows = rows_still_present(target_rows, items.size());
    if (rows.empty() || format_keys_.empty()) return;
    // The keys are those of the drop-down, which shows the current list's.
    const std::vector<std::string> keys = format_keys_;
    // The first row stands for the whole selection when the dialogs are filled in. This is a copy,
    // so it stays valid even if the list changes while they are open.
    const std::optional<OutputOverride> existing = items[static_cast<size_t>(rows.front())].choices.output_override;

    wxArrayString labels;
    int preselected = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
        labels.Add(wxString::FromUTF8(build_format_label(keys[i], media_kind_key(kind))));
        if (existing && existing->format == keys[i]) preselected = static_cast<int>(i);
    }
    // Without an override in one of these formats, the main window's choice is proposed.
    // GetSelection() gives -1 when nothing is chosen there, which becomes the first entry.
    if (preselected < 0) preselected = std::max(format_choice_->GetSelection(), 0);

    const std::optional<size_t> chosen =
        _choose_format_index(this, tr("Output format for the selected file(s):"), tr("Output Settings"), labels,
                             preselected);
    if (!chosen || *chosen >= keys.size()) return;
    const std::string& key = keys[*chosen];

    // The existing settings are reused only for the same format, as they belong to that format's
    // key. Picking another format starts from the settings saved for it.
    const Json start = existing && existing->format == key ? existing->settings : settings_.format_settings(key);
    SettingsDialog dialog(this, labels[*chosen], kind == MediaKind::video, start, key);
    if (dialog.ShowModal() != wxID_OK) return;
    // Normalised, so the record carries the summary its row shows.
    const Json settings = normalize_format_settings(key, dialog.get_settings());

    // The lists may have changed while the dialogs were open.
    const std::vector<int> still = rows_still_present(rows, media_.items(kind).size());
    // Each row gets its own copy of the override, so changing or resetting one item later doesn't
    // touch the others.
    for (const int row : still)
        media_.items(kind)[static_cast<size_t>(row)].choices.output_override = OutputOverride{key, settings};
    _rewrite_rows(kind, still);
    _announce_status(trf("Output settings set for {count} file(s).", {{"count", std::to_string(still.size())}}));
}

// Returns the index of the chosen label, or nothing when the user cancels. The index is only
// meaningful against the labels passed in, so callers must keep their keys in the same order.
std::optional<size_t> MainWindow::_choose_format_index(wxWindow* parent, const wxString& prompt,
                                                      const wxString& title, const wxArrayString& labels,
                                                      int preselected) {
    wxSingleChoiceDialog choice(parent, prompt, title, labels);
    choice.SetSelection(preselected);
    // On GTK its list is a tree view whose rows a screen reader reads; the
    // dialog and the list get their role and name.
    expose_as_dialog(&choice);
    // The dialog creates its list itself and hands out no pointer to it, so it is looked for among
    // the child windows by type.
    for (wxWindow* child : choice.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) {
            set_accessible_name(list, prompt);
            // The list is where the choice is made; set once the dialog
            // shows, or GTK leaves the focus where it was.
            choice.CallAfter([list] { list->SetFocus(); });
        }
    if (choice.ShowModal() != wxID_OK) return std::nullopt;
    const int chosen = choice.GetSelection();
    // The sign is tested before the conversion to size_t, which would turn -1 into a huge index.
    if (chosen < 0 || static_cast<size_t>(chosen) >= labels.size()) return std::nullopt;
    return static_cast<size_t>(chosen);
}

// Takes the override off each row still present. No dialog opens in between, so checking the rows
// once is enough. The count told includes rows that had no override.
void MainWindow::_on_reset_output_settings(MediaKind kind, const std::vector<int>& target_rows) {
    if (run_.busy()) return;
    auto& items = media_.items(kind);
    const std::vector<int> rows = rows_still_present(target_rows, items.size());
    if (rows.empty()) return;
    for (const int row : rows) items[static_cast<size_t>(row)].choices.output_override.reset();
    _rewrite_rows(kind, rows);
    _announce_status(trf("Output settings reset for {count} file(s).", {{"count", std::to_string(rows.size())}}));
}

// Only prepares the item: the sheet is built from what was read from the file and attached to its
// record, and no conversion starts here. When no sheet can be built, the record stays unchanged.
void MainWindow::_on_split_embedded_cue(MediaKind kind, int row) {
    if (run_.busy()) return;
    auto& items = media_.items(kind);
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
    MediaMetadata& item = items[static_cast<size_t>(row)];
    std::optional<CueSheet> sheet = build_embedded_cue_sheet(
        {item.full_path, item.embedded_cue_text, item.embedded_chapters, item.format_tags, item.duration});
    if (!sheet) {
        wxMessageBox(tr("No usable cue sheet was found in this file."), tr("Info"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Counted now, because the sheet is moved into the item on the next line and its track list
    // can't be relied on afterwards.
    const size_t count = sheet->tracks.size();
    item.cue_sheet = std::make_shared<CueSheet>(std::move(*sheet));
    // An error left from an earlier cue sheet no longer applies to the one just attached.
    item.cue_error.clear();
    _rewrite_rows(kind, {row});
    // Comes after the sheet is attached, so the rule is worked out from the item's new state.
    _apply_merge_rule();
    _announce_status(trf("This file will be split into {count} tracks.", {{"count", std::to_string(count)}}));
}

// Undoes _on_split_embedded_cue() by dropping the attached sheet. The embedded text and chapters
// stay in the record, so the split can be chosen again.
void MainWindow::_on_convert_as_single_file(MediaKind kind, int row) {
    if (run_.busy()) return;
    auto& items = media_.items(kind);
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
    MediaMetadata& item = items[static_cast<size_t>(row)];
    item.cue_sheet.reset();
    item.cue_error.clear();
    _rewrite_rows(kind, {row});
    _apply_merge_rule();
    _announce_status(tr("This file will be converted as a single file."));
}

// Changes nothing, so unlike the actions above it has no busy test and also works during a run. It
// shows the attached sheet; an item without one is passed over silently.
void MainWindow::_on_preview_tracks(MediaKind kind, int row) {
    const auto& items = media_.items(kind);
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
    const MediaMetadata& item = items[static_cast<size_t>(row)];
    if (!item.cue_sheet) return;
    wxMessageBox(wxString::FromUTF8(build_cue_preview_text(*item.cue_sheet)), tr("Cue Sheet Tracks"),
                 wxOK | wxICON_INFORMATION, this);
}

}  // namespace tovrelle::ui
