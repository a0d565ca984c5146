#pragma once
// Asks what goes into an exported preset besides its format and encoding
// settings: where outputs go, and the tag template.
#include <wx/dialog.h>

class wxCheckBox;

namespace tovrelle::ui {

class PresetExportOptionsDialog final : public wxDialog {
public:
    // `offer_metadata`: false for image presets, which have no template.
    PresetExportOptionsDialog(wxWindow* parent, bool offer_metadata);

    bool include_output() const;
    // False whenever the choice was not offered.
    bool include_metadata() const;

private:
    wxCheckBox* output_ = nullptr;
    wxCheckBox* metadata_ = nullptr;
    bool offer_metadata_ = true;
};

}  // namespace tovrelle::ui
