// The image section: only the controls the image format has.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ui/dialogs/settings_dialog.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// Adds a label and a number field to a two-column grid. The order of the two Add calls puts the
// label on the left; `low` and `high` are the inclusive limits of the field.
wxSpinCtrl* add_spin_row(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, int low, int high,
                         int value) {
    auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, low, high, value);
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(spin, 1, wxEXPAND);
    return spin;
}

}  // namespace

// Builds, fills and names the image controls in one pass, unlike the audio section, which is
// loaded separately. image_controls decides which controls exist and in what order; the members of
// the others stay null, and _image_choices relies on that.
void SettingsDialog::_build_image_section(wxSizer* dialog_sizer) {
    auto* box = new wxStaticBox(this, wxID_ANY, tr("Image Settings"));
    box->DisableFocusFromKeyboard();
    auto* box_sizer = new wxStaticBoxSizer(box, wxVERTICAL);
    image_panel_ = new wxPanel(box);
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    grid->AddGrowableCol(1);

    const ImageChoices image = load_image_choices(format_key_, settings_);
    for (const ImageControl control : image_controls(format_key_)) {
        switch (control) {
            case ImageControl::quality:
                // The fallback of 1 is the lowest value of the range and is used when the loaded
                // choices hold no quality.
                image_quality_ = add_spin_row(image_panel_, grid, tr("Quality (1-100):"), 1, 100, image.quality.value_or(1));
                break;
            case ImageControl::lossless:
                image_lossless_ = new wxCheckBox(image_panel_, wxID_ANY, tr("Lossless"));
                image_lossless_->SetValue(image.lossless.value_or(false));
                // The empty cell takes the label column, so the check box lines up with the fields
                // in the second column and the rows after it keep their places.
                grid->AddSpacer(0);
                grid->Add(image_lossless_);
                break;
            case ImageControl::png_compression:
                png_compression_ = add_spin_row(image_panel_, grid, tr("Compression Level (0-9):"), 0, 9,
                                                image.png_compression.value_or(0));
                break;
            case ImageControl::tiff_compression:
                tiff_compression_row_ = ChoiceRow::add_to(image_panel_, grid, tr("Compression:"));
                tiff_compression_row_.fill(tiff_compression_choices(), image.tiff_compression);
                break;
            case ImageControl::resize:
                resize_row_ = ChoiceRow::add_to(image_panel_, grid, tr("Resize:"));
                resize_row_.fill(image_resize_choices(), image.resize);
                break;
        }
    }
    image_panel_->SetSizer(grid);
    box_sizer->Add(image_panel_, 1, wxEXPAND | wxALL, 5);
    dialog_sizer->Add(box_sizer, 0, wxEXPAND | wxALL, 10);

    // Names are given for the full set, so controls this format lacks are passed as null pointers;
    // this relies on _name accepting them.
    _name(image_panel_, tr("Image settings panel"), tr("Use Tab to navigate image options."));
    _name(image_quality_, tr("Image quality"), tr("Quality from 1 (lowest) to 100 (highest)."));
    _name(image_lossless_, tr("Lossless mode"), tr("Enable lossless compression for WebP."));
    _name(png_compression_, tr("Compression level"), tr("PNG compression from 0 (fast) to 9 (smallest)."));
    _name(tiff_compression_row_.control, tr("TIFF compression"), tr("Choose the compression algorithm for TIFF."));
    _name(resize_row_.control, tr("Resize"), tr("Choose a target resolution. Aspect ratio is preserved."));
    // Drop-downs and the check box have their names refreshed after a change; the number fields
    // need no handler for that.
    for (ChoiceRow* row : {&tiff_compression_row_, &resize_row_}) {
        if (row->exists()) row->control->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _rename_choices(); });
    }
    if (image_lossless_) image_lossless_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { _rename_choices(); });
}

// Reads back just the controls that were built. A setting without a control keeps the default of
// ImageChoices: for a format with quality alone, `quality` is set while `lossless` and
// `png_compression` stay empty.
ImageChoices SettingsDialog::_image_choices() const {
    ImageChoices image;
    if (image_quality_) image.quality = image_quality_->GetValue();
    if (image_lossless_) image.lossless = image_lossless_->GetValue();
    if (png_compression_) image.png_compression = png_compression_->GetValue();
    if (tiff_compression_row_.exists()) image.tiff_compression = tiff_compression_row_.selected_value();
    if (resize_row_.exists()) image.resize = resize_row_.selected_value();
    return image;
}

}  // namespace tovrelle::ui
