/*
 * Builds one category's page, giving its media list all the space so that it follows the panel's
 * size.
 */
#include "ui/main_window/file_list_panel.h"

#include <wx/sizer.h>

#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

FileListPanel::FileListPanel(wxWindow* parent) : wxPanel(parent) {
    list_ = new MediaListView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND);
    SetSizer(sizer);
}

}  // namespace tovrelle::ui
