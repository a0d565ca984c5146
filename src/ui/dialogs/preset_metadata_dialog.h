#pragma once
// The tag template of a preset: tags written on every file the preset is
// applied to. Its result is decided by template_from_fields (presets.h).
#include <wx/dialog.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "core/media/metadata_edit.h"

class wxTextCtrl;

namespace tovrelle::ui {

class PresetMetadataDialog final : public wxDialog {
public:
    // `fields`: the tab's template fields; `metadata`: the template now.
    PresetMetadataDialog(wxWindow* parent, const MetadataFieldList& fields, const Json& metadata);

    // After OK: the non-empty fields, trimmed, in field order.
    Json get_template() const;

private:
    std::vector<std::pair<std::string, wxTextCtrl*>> inputs_;  // tag key, its input
};

}  // namespace tovrelle::ui
