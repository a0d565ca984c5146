/*
 * Asks with two check boxes which optional parts go into an exported preset. The constructor
 * builds and ticks both boxes, hides the metadata one when it is not offered, fits the window and
 * places the focus. The two getters read the boxes directly, so the answers are taken after the
 * dialog ends and before it is destroyed.
 */
#include "ui/dialogs/preset_export_options_dialog.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {
constexpr int NOTE_WRAP_WIDTH = 380;
}

PresetExportOptionsDialog::PresetExportOptionsDialog(wxWindow* parent, bool offer_metadata)
    : wxDialog(parent, wxID_ANY, tr("Export Options")), offer_metadata_(offer_metadata) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxString note_text =
        tr("Choose what to include in the export. The format and encoding settings are always included.");
    auto* note = new wxStaticText(this, wxID_ANY, note_text);
    note->Wrap(NOTE_WRAP_WIDTH);
    sizer->Add(note, 0, wxALL, 10);

    output_ = new wxCheckBox(this, wxID_ANY, tr("Include the output destination"));
    metadata_ = new wxCheckBox(this, wxID_ANY, tr("Include the metadata"));
    // Both boxes start ticked, so confirming without a change includes everything on offer.
    for (wxCheckBox* box : {output_, metadata_}) {
        box->SetValue(true);
        sizer->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        set_accessible_name(box, box->GetLabel());
    }
    set_accessible_description(output_, tr("The output mode, the custom output folder and whether the folder "
                                           "structure is kept."));
    set_accessible_description(metadata_, tr("The tags the preset writes on every file."));
    // The box is hidden rather than left out, so metadata_ is never null. This comes before
    // SetSizerAndFit because a sizer gives hidden items no room.
    metadata_->Show(offer_metadata);

    add_dialog_buttons(this, sizer, tr("Export"), tr("Export"), tr("Cancel"));
    SetSizerAndFit(sizer);

    // The note is plain text the focus never reaches: it is read with the dialog.
    expose_as_dialog(this, tr("Export options dialog"), std::vector<wxWindow*>{note});
    CentreOnParent();
    output_->SetFocus();
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // GTK gives the focus to a control of its choosing once the window maps.
        CallAfter([this] { output_->SetFocus(); });
    });
}

bool PresetExportOptionsDialog::include_output() const { return output_->GetValue(); }

// The hidden box keeps its tick, so its value alone would answer true when nothing was offered;
// offer_metadata_ rules that out.
bool PresetExportOptionsDialog::include_metadata() const { return offer_metadata_ && metadata_->GetValue(); }

}  // namespace tovrelle::ui
