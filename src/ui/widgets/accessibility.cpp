/*
 * Combines the platform helpers into whole announcements: a name with a tooltip that doubles as
 * description, and a dialog's description put together from its title, kind and opening texts.
 */
#include "ui/widgets/accessibility.h"

#include "ui/models/dialog_description.h"

namespace tovrelle::ui {

void set_accessible(wxWindow* window, const wxString& name, const wxString& tooltip) {
    if (!window) return;
    set_accessible_name(window, name);
    // An empty tooltip leaves the tooltip and description set earlier in place.
    if (tooltip.empty()) return;
    window->SetToolTip(tooltip);
    set_accessible_description(window, tooltip);
}

void expose_as_dialog(wxWindow* dialog, const wxString& kind, const std::vector<wxString>& intro) {
    if (!dialog) return;
    std::vector<std::string> texts;
    for (const auto& text : intro) texts.push_back(text.utf8_string());
    // A window's label is its title.
    give_dialog_role(dialog, wxString::FromUTF8(dialog_description(dialog->GetLabel().utf8_string(),
                                                                   kind.utf8_string(), texts)));
}

void expose_as_dialog(wxWindow* dialog, const wxString& kind, const std::vector<wxWindow*>& intro_texts,
                      const std::vector<wxString>& more) {
    std::vector<wxString> intro;
    for (wxWindow* text : intro_texts) {
        if (!text) continue;
        // A wrapped text holds a line break where a blank was.
        wxString shown = text->GetLabel();
        // The label is copied and only the copy changed: "two\nlines" is read as "two lines",
        // while the window keeps its wrapping.
        shown.Replace("\n", " ");
        intro.push_back(shown);
        relate_text_to_dialog(dialog, text);
    }
    intro.insert(intro.end(), more.begin(), more.end());
    // The collected texts are plain strings now, so this picks the overload above.
    expose_as_dialog(dialog, kind, intro);
}

}  // namespace tovrelle::ui
