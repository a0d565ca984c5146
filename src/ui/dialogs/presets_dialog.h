#pragma once
// The presets of one tab of the main window: save the tab's current format,
// settings and output destination under a name, apply, replace, rename or
// delete a preset, edit its tag template, import and export presets. Every
// change is written to the presets file at once. What each command decides
// lives in core/presets/presets.h; this window asks, shows and speaks.
#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/models/presets_dialog_model.h"

class wxButton;
class wxSizer;

namespace tovrelle::ui {

class MediaListView;

class PresetsDialog final : public wxDialog {
public:
    // `state`: the tab (its category), its format, that format's stored
    // settings and the output preferences.
    PresetsDialog(wxWindow* parent, CurrentPresetState state);

    // After an affirmative end (Apply): the preset to apply.
    const std::optional<Preset>& result_preset() const { return result_preset_; }

private:
    void _build_list(wxSizer* area);
    void _build_buttons(wxSizer* area, wxSizer* dialog_sizer);

    // Rebuilds the rows; selects the preset of that name, else the first row.
    void _refresh_list(const std::string& wanted_name);
    void _update_buttons();
    // After a change: the focus on the list, or on Save when it is empty.
    void _focus_the_list();
    // The selected preset's position in presets_, none without a selection.
    std::optional<size_t> _selected_index() const;
    // Writes `presets` as the new list; on success shows it with
    // `select_name` selected, focuses the list and speaks `confirmation`.
    // A list that cannot be written is reported and nothing changes.
    bool _persist(std::vector<Preset> presets, const std::string& select_name, const wxString& confirmation);

    void _on_save();
    void _on_apply();
    void _on_replace();
    void _on_edit_metadata();
    void _on_rename();
    void _on_delete();
    void _on_import();
    void _on_export();

    CurrentPresetState state_;
    std::vector<Preset> presets_;  // every tab's, in file order
    std::vector<size_t> rows_;     // positions in presets_ of the list's rows
    std::optional<Preset> result_preset_;

    MediaListView* list_ = nullptr;
    wxButton* save_ = nullptr;
    wxButton* apply_ = nullptr;
    wxButton* replace_ = nullptr;
    wxButton* edit_metadata_ = nullptr;  // none for image presets
    wxButton* rename_ = nullptr;
    wxButton* delete_ = nullptr;
    wxButton* import_ = nullptr;
    wxButton* export_ = nullptr;
    wxButton* close_ = nullptr;
};

}  // namespace tovrelle::ui
