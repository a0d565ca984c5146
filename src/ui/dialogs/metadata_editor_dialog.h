#pragma once
// The tag and cover editor for one or several media items. What it shows and
// returns is decided by ui/models/metadata_editor_model.h; this window
// puts it on screen, names every input for the screen reader and keeps the
// model in step with what the user types and chooses. It applies nothing.
#include <wx/dialog.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/models/metadata_editor_model.h"

class wxCheckBox;
class wxChoice;
class wxFilePickerCtrl;
class wxFlexGridSizer;
class wxRadioButton;
class wxScrolledWindow;
class wxSizer;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace tovrelle::ui {

class MetadataEditorDialog final : public wxDialog {
public:
    // `items`: at least one; `target_format`: the main window's chosen output
    // format key, "" when none is chosen.
    MetadataEditorDialog(wxWindow* parent, std::vector<MediaMetadata> items, const std::string& target_format);

    // After OK: the normalised record and where it goes.
    MetadataEditorResult get_result() const { return model_.result(); }
    // After OK: "track", "episode" or "" (numbers read from each file's name).
    std::string autodetect_kind() const { return model_.autodetect_kind(); }

private:
    void _build_content_type(wxSizer* area);
    void _build_tags(wxSizer* area);
    void _build_cover(wxSizer* area);
    void _build_target(wxSizer* area);
    void _build_buttons(wxSizer* dialog_sizer);

    // Replaces the tag rows by those of the model's active field set.
    void _build_tag_rows();
    // Keeps what the inputs hold in the model's value store.
    void _store_inputs();
    void _change_field_set();
    void _update_cover_controls();
    void _focus_first_input();
    static wxString _cover_unavailable_text();
    void _on_ok();

    MetadataEditorModel model_;
    wxScrolledWindow* area_ = nullptr;
    wxChoice* content_type_ = nullptr;
    wxCheckBox* detection_ = nullptr;
    wxStaticBox* tags_box_ = nullptr;
    wxFlexGridSizer* tags_grid_ = nullptr;
    std::vector<std::pair<std::string, wxTextCtrl*>> inputs_;  // tag key, its input
    wxRadioButton* keep_cover_ = nullptr;
    wxRadioButton* replace_cover_ = nullptr;
    wxRadioButton* remove_cover_ = nullptr;
    wxStaticText* cover_file_label_ = nullptr;
    wxStaticText* cover_state_ = nullptr;  // one item only
    wxFilePickerCtrl* cover_file_ = nullptr;
    wxRadioButton* apply_on_conversion_ = nullptr;
    wxRadioButton* apply_in_place_ = nullptr;
};

}  // namespace tovrelle::ui
