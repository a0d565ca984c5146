#pragma once
// One tag's row in the two tag forms (the metadata editor and a preset's
// metadata): its label and its input in a two-column grid, the multi-line
// tags (lyrics) several lines high, the input named by the tag's label.
#include <wx/string.h>

#include <string>

#include "core/media/metadata_edit.h"

class wxFlexGridSizer;
class wxTextCtrl;
class wxWindow;

namespace tovrelle::ui {

// `shown_label` is the text beside the input; the screen reader hears the
// tag's translated label.
wxTextCtrl* add_tag_input(wxWindow* parent, wxFlexGridSizer* grid, const MetadataField& field,
                          const wxString& shown_label, const std::string& value);

}  // namespace tovrelle::ui
