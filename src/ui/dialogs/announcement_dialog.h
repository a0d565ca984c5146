#pragma once
// An announcement that carries a link: its text in a read-only box that
// takes the focus, a button that opens the link (http and https only), and
// Close.
#include <wx/dialog.h>

#include <functional>
#include <string>

namespace tovrelle::ui {

class AnnouncementDialog final : public wxDialog {
public:
    // `on_link`, when given, is called each time the link button is pressed.
    AnnouncementDialog(wxWindow* parent, const std::string& title, const std::string& body,
                       const std::string& link_label = {}, const std::string& link_url = {},
                       std::function<void()> on_link = {});
};

}  // namespace tovrelle::ui
