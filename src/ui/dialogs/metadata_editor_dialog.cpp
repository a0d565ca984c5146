/*
 * Lays out tag, cover and target controls around model_, which holds the values and makes the
 * decisions while the window holds the widgets. Handlers pass a choice to the model, then refresh
 * what depends on it: the tag rows through _change_field_set(), the cover controls through
 * _update_cover_controls(). Typed tags reach the model only when _store_inputs() runs, so it must
 * come before the rows are rebuilt and before validation. _on_ok() stores, validates and ends the
 * dialog, after which the caller reads the result from the model.
 */
#include "ui/dialogs/metadata_editor_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/app/speech.h"
#include "ui/dialogs/tag_input.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

constexpr int NOTE_WRAP_WIDTH = 520;

// Returns the box, which the caller uses as parent of the group's controls, and hands back through
// box_sizer the sizer that lays them out. The group is already added to area, so the order of
// calls is the order on screen.
wxStaticBox* add_group(wxWindow* parent, wxSizer* area, const wxString& title, wxStaticBoxSizer*& box_sizer) {
    auto* box = new wxStaticBox(parent, wxID_ANY, title);
    box->DisableFocusFromKeyboard();
    // Named by its own title, or ATK takes the title of the box before as its label.
    set_accessible_name(box, title);
    box_sizer = new wxStaticBoxSizer(box, wxVERTICAL);
    area->Add(box_sizer, 0, wxEXPAND | wxALL, 5);
    return box;
}

}  // namespace

MetadataEditorDialog::MetadataEditorDialog(wxWindow* parent, std::vector<MediaMetadata> items,
                                           const std::string& target_format)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(580, 680),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      model_(std::move(items), target_format) {
    SetTitle(wxString::FromUTF8(model_.title()));
    auto* dialog_sizer = new wxBoxSizer(wxVERTICAL);
    // Only the fields scroll: OK and Cancel stay in view below them.
    area_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    area_->SetScrollRate(0, 10);
    auto* area_sizer = new wxBoxSizer(wxVERTICAL);

    wxStaticText* note = nullptr;
    if (model_.is_batch()) {
        note = new wxStaticText(area_, wxID_ANY, tr("Fields left empty are not changed on the selected files."));
        note->Wrap(NOTE_WRAP_WIDTH);
        area_sizer->Add(note, 0, wxALL, 5);
    }
    // Tab follows the order in which controls are created, so these calls set both the layout and
    // the keyboard order. The cover group must exist before _update_cover_controls() runs below.
    _build_content_type(area_sizer);
    _build_tags(area_sizer);
    _build_cover(area_sizer);
    _build_target(area_sizer);
    area_->SetSizer(area_sizer);
    area_->FitInside();

    dialog_sizer->Add(area_, 1, wxEXPAND | wxALL, 5);
    _build_buttons(dialog_sizer);
    SetSizer(dialog_sizer);
    _update_cover_controls();

    // For several files the note is read with the title, the focus never
    // reaches it; so is why the cover choices, out of the Tab chain, cannot
    // be used.
    expose_as_dialog(this, tr("Edit metadata dialog"), std::vector<wxWindow*>{note},
                     {model_.cover_possible() ? wxString() : _cover_unavailable_text()});
    SetSize(wxSize(580, 680));
    CentreOnParent();
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // GTK gives the focus to the first control once the window maps;
        // the first field must have it, after that.
        CallAfter([this] { _focus_first_input(); });
    });
}

void MetadataEditorDialog::_build_content_type(wxSizer* area) {
    if (model_.is_video()) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(area_, wxID_ANY, tr("Content type:")), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
        content_type_ = new wxChoice(area_, wxID_ANY);
        // Entries are appended in the order of VIDEO_CONTENT_TYPES, so the index of an entry is
        // also its index in that table. The handler relies on this to turn a selection back into
        // an id.
        for (const auto& type : VIDEO_CONTENT_TYPES) {
            content_type_->Append(tr(type.label));
            if (type.id == model_.content_type()) content_type_->SetSelection(content_type_->GetCount() - 1);
        }
        row->Add(content_type_, 1);
        area->Add(row, 0, wxEXPAND | wxALL, 5);
        set_accessible_name(content_type_, tr("Content type"));
        content_type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            const int selection = content_type_->GetSelection();
            if (selection >= 0 && static_cast<size_t>(selection) < VIDEO_CONTENT_TYPES.size()) {
                // Typed text is saved first, while the current inputs still exist and the model
                // still has the old field set; _change_field_set() then deletes them and fills the
                // new rows from the model.
                _store_inputs();
                model_.set_content_type(VIDEO_CONTENT_TYPES[static_cast<size_t>(selection)].id);
                _change_field_set();
            }
            // GTK may rename a drop-down after its selection by its entry.
            set_accessible_name(content_type_, tr("Content type"));
        });
    }
    if (model_.is_batch()) {
        detection_ = new wxCheckBox(area_, wxID_ANY, wxString::FromUTF8(model_.detection_label()));
        detection_->SetValue(model_.autodetect_numbers());
        // Hidden rather than left out when the model does not want it, so that _change_field_set()
        // can show it later without building it.
        detection_->Show(model_.detection_shown());
        area->Add(detection_, 0, wxALL, 5);
        set_accessible_name(detection_, detection_->GetLabel());
        detection_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            _store_inputs();
            model_.set_autodetect_numbers(detection_->GetValue());
            _change_field_set();
        });
    }
}

void MetadataEditorDialog::_build_tags(wxSizer* area) {
    wxStaticBoxSizer* box_sizer = nullptr;
    tags_box_ = add_group(area_, area, tr("Tags"), box_sizer);
    tags_grid_ = new wxFlexGridSizer(2, 5, 10);
    tags_grid_->AddGrowableCol(1);
    box_sizer->Add(tags_grid_, 1, wxEXPAND | wxALL, 5);
    _build_tag_rows();
}

void MetadataEditorDialog::_build_tag_rows() {
    // Clear(true) deletes the windows as well as the sizer items, which leaves the pointers in
    // inputs_ dangling until the next line drops them. The caller must have stored the typed text
    // before this.
    tags_grid_->Clear(true);
    inputs_.clear();
    for (const auto& field : model_.active_fields()) {
        wxTextCtrl* input =
            add_tag_input(tags_box_, tags_grid_, field, tr(field.label) + ":", model_.value(field.key));
        inputs_.emplace_back(field.key, input);
    }
}

void MetadataEditorDialog::_store_inputs() {
    for (const auto& [key, input] : inputs_) model_.set_value(key, input->GetValue().utf8_string());
}

// Rebuilds the rows after the model has changed. The scroll position is kept and restored so the
// user stays at the same place; it is counted in scroll units, here 10 pixels each, so y = 12
// means 120 pixels. Freeze() and Thaw() hide the steps in between and must stay paired.
void MetadataEditorDialog::_change_field_set() {
    int x = 0, y = 0;
    area_->GetViewStart(&x, &y);
    Freeze();
    if (detection_) detection_->Show(model_.detection_shown());
    _build_tag_rows();
    area_->FitInside();
    area_->Layout();
    Layout();
    area_->Scroll(x, y);
    Thaw();
}

void MetadataEditorDialog::_build_cover(wxSizer* area) {
    wxStaticBoxSizer* box_sizer = nullptr;
    wxStaticBox* box = add_group(area_, area, tr("Cover art"), box_sizer);
    if (!model_.is_batch()) {
        cover_state_ = new wxStaticText(box, wxID_ANY, wxString::FromUTF8(model_.cover_state_text()));
        box_sizer->Add(cover_state_, 0, wxALL, 5);
    }

    // wxRB_GROUP opens the group and the next two buttons join it, so choosing one clears the
    // others.
    keep_cover_ = new wxRadioButton(box, wxID_ANY, tr("Keep current cover"), wxDefaultPosition, wxDefaultSize,
                                    wxRB_GROUP);
    replace_cover_ = new wxRadioButton(box, wxID_ANY, tr("Replace with an image file..."));
    remove_cover_ = new wxRadioButton(box, wxID_ANY, tr("Remove cover"));
    // SetValue() raises no event, so this sets the button alone and leaves the model's starting
    // choice as it is.
    keep_cover_->SetValue(true);
    // The state of the cover tells what keeping it means; it is not the
    // button's name.
    if (cover_state_) describe_by_text(keep_cover_, cover_state_, cover_state_->GetLabel());
    using CoverButton = std::pair<wxRadioButton*, CoverChoice>;
    for (const auto& [button, choice] : {CoverButton{keep_cover_, CoverChoice::keep},
                                         CoverButton{replace_cover_, CoverChoice::replace},
                                         CoverButton{remove_cover_, CoverChoice::remove}}) {
        box_sizer->Add(button, 0, wxALL, 3);
        set_accessible_name(button, button->GetLabel());
        button->Bind(wxEVT_RADIOBUTTON, [this, choice](wxCommandEvent&) {
            model_.set_cover_choice(choice);
            _update_cover_controls();
        });
    }

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    cover_file_label_ = new wxStaticText(box, wxID_ANY, tr("Image file:"));
    cover_file_ = new wxFilePickerCtrl(box, wxID_ANY, wxEmptyString, tr("Choose a cover image"),
                                       tr("Images") + " (*.jpg;*.jpeg;*.png)|*.jpg;*.jpeg;*.png", wxDefaultPosition,
                                       wxDefaultSize, wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
    row->Add(cover_file_label_, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    row->Add(cover_file_, 1, wxEXPAND);
    box_sizer->Add(row, 0, wxEXPAND | wxALL, 3);
    set_accessible_name(cover_file_->GetTextCtrl(), tr("Cover image file"));
    set_accessible_name(cover_file_->GetPickerCtrl(), tr("Choose a cover image"));
}

void MetadataEditorDialog::_build_target(wxSizer* area) {
    wxStaticBoxSizer* box_sizer = nullptr;
    wxStaticBox* box = add_group(area_, area, tr("Apply to"), box_sizer);
    apply_on_conversion_ = new wxRadioButton(box, wxID_ANY, tr("When converting (output file)"), wxDefaultPosition,
                                             wxDefaultSize, wxRB_GROUP);
    apply_in_place_ = new wxRadioButton(box, wxID_ANY, tr("Re-tag the original file now (no re-encoding)"));
    apply_on_conversion_->SetValue(true);
    using TargetButton = std::pair<wxRadioButton*, MetadataTarget>;
    for (const auto& [button, target] : {TargetButton{apply_on_conversion_, MetadataTarget::convert},
                                         TargetButton{apply_in_place_, MetadataTarget::inplace}}) {
        box_sizer->Add(button, 0, wxALL, 3);
        set_accessible_name(button, button->GetLabel());
        button->Bind(wxEVT_RADIOBUTTON, [this, target](wxCommandEvent&) {
            // Read before set_target() can change the answer, so that only the loss of the cover
            // choices is spoken: going from true to false speaks, false to false stays silent.
            const bool cover_was_possible = model_.cover_possible();
            model_.set_target(target);
            _update_cover_controls();
            // The cover choices go grey and out of the Tab chain: a user who
            // cannot see them is told once, when it happens.
            if (cover_was_possible && !model_.cover_possible()) speak(_cover_unavailable_text().utf8_string(), false);
        });
    }
}

void MetadataEditorDialog::_build_buttons(wxSizer* dialog_sizer) {
    // The handler does not skip the click, so the default closing of the dialog does not run and
    // _on_ok() can keep it open when a value is refused.
    add_dialog_buttons(this, dialog_sizer, tr("OK"), tr("OK"), tr("Cancel")).ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_ok(); });
}

// Brings the cover controls in line with the model; it runs after building and after a change of
// cover choice or target. The radio buttons follow cover_possible(), while the file label and
// field follow cover_file_enabled().
void MetadataEditorDialog::_update_cover_controls() {
    const bool possible = model_.cover_possible();
    const wxString why_not = possible ? wxString() : _cover_unavailable_text();
    for (wxRadioButton* button : {keep_cover_, replace_cover_, remove_cover_}) {
        button->Enable(possible);
        if (possible) {
            button->UnsetToolTip();
        } else {
            button->SetToolTip(why_not);
        }
        // The button that keeps the cover also describes the cover's state, when that text exists.
        // With state S and reason R its description is "S. R", or S alone when the choice is
        // possible. The other two get R or an empty text, which replaces a reason that no longer
        // holds.
        wxString description = why_not;
        if (button == keep_cover_ && cover_state_)
            description = why_not.empty() ? cover_state_->GetLabel() : cover_state_->GetLabel() + ". " + why_not;
        set_accessible_description(button, description);
    }
    const bool file_enabled = model_.cover_file_enabled();
    cover_file_label_->Enable(file_enabled);
    cover_file_->Enable(file_enabled);
    // GTK's file button stays greyed when only its container is enabled again.
    cover_file_->GetTextCtrl()->Enable(file_enabled);
    cover_file_->GetPickerCtrl()->Enable(file_enabled);
}

wxString MetadataEditorDialog::_cover_unavailable_text() {
    return tr("Cover art is not available for this target/format.");
}

void MetadataEditorDialog::_focus_first_input() {
    if (!inputs_.empty()) inputs_.front().second->SetFocus();
}

// Moves the typed text into the model, then lets the model judge it. On success the dialog ends
// and get_result() reads the same model; on refusal it stays open with the text intact and the
// focus on what has to be corrected.
void MetadataEditorDialog::_on_ok() {
    _store_inputs();
    // The typed path, not the picker's: the picker only takes a path that exists.
    model_.set_cover_path(cover_file_->GetTextCtrl()->GetValue().utf8_string());
    const auto refused = model_.validate();
    if (!refused) {
        EndModal(wxID_OK);
        return;
    }
    if (refused->kind == MetadataValidationError::Kind::not_a_whole_number) {
        wxMessageBox(wxString::FromUTF8(refused->message), tr("Invalid value"), wxOK | wxICON_WARNING, this);
        for (const auto& [key, input] : inputs_)
            if (key == refused->field_key) input->SetFocus();
        return;
    }
    // A refusal of another kind is shown as one about the cover, so the focus goes to the image
    // path.
    wxMessageBox(wxString::FromUTF8(refused->message), tr("Cover art"), wxOK | wxICON_WARNING, this);
    cover_file_->GetTextCtrl()->SetFocus();
}

}  // namespace tovrelle::ui
