/*
 * Builds a panel that a single media list fills completely, so the list grows and shrinks with it.
 */
#include "ui/file_list_panel.h"

#include <wx/sizer.h>

#include "ui/media_list_view.h"
#include "ui/text.h"

namespace tovrelle::ui {

FileListPanel::FileListPanel(wxWindow* parent) : wxPanel(parent) {
    list_ = new MediaListView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND);
    SetSizer(sizer);
}

}  // namespace tovrelle::ui
