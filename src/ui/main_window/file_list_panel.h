#pragma once
// One category's page: a panel holding its media list.
#include <wx/panel.h>

namespace tovrelle::ui {

class MediaListView;

class FileListPanel final : public wxPanel {
public:
    explicit FileListPanel(wxWindow* parent);
    MediaListView* list() const { return list_; }

private:
    MediaListView* list_ = nullptr;
};

}  // namespace tovrelle::ui
