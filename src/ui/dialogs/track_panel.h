#pragma once
// One page of the track manager: the tracks of one type in a check list
// (kept or dropped, in output order) and the details of the selected track.
// Works on its own copies of the entries until the dialog reads them back.
#include <wx/panel.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/media/track_editing.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;
class wxDataViewEvent;

namespace tovrelle::ui {

class TrackCheckList;

class TrackPanel final : public wxPanel {
public:
    // `track_type`: "video", "audio" or "subtitle".
    TrackPanel(wxWindow* parent, const TrackEntries& track_entries, const std::string& track_type);

    // The entries in the page's order, each with the keep its check box shows.
    TrackEntries get_tracks_config();
    bool has_any_kept_tracks();
    // -1 up, +1 down; nothing without a current track or past either end.
    void move_item(int direction);

    TrackCheckList* list() const { return list_; }

private:
    void _build();
    void _name_controls();
    void _fill_list();
    void _redraw_row(size_t row);
    void _sync_keep_from_list();
    void _show_details();
    void _clear_details();
    void _enable_details(bool enabled);
    void _toggle_current_keep();

    void _on_selection_changed(wxDataViewEvent& event);
    void _on_row_activated(wxDataViewEvent& event);
    void _on_value_changed(wxDataViewEvent& event);
    void _on_list_key(wxKeyEvent& event);
    void _on_language_or_title_changed();
    void _on_disposition_toggled(const std::string& name);

    TrackPanelModel model_;
    std::vector<LanguageChoice> languages_;
    std::vector<std::string> shown_dispositions_;
    std::optional<size_t> current_;

    TrackCheckList* list_ = nullptr;
    wxButton* move_up_ = nullptr;
    wxButton* move_down_ = nullptr;
    wxStaticText* language_label_ = nullptr;
    wxChoice* language_ = nullptr;
    wxStaticText* title_label_ = nullptr;
    wxTextCtrl* title_ = nullptr;
    wxStaticText* attributes_label_ = nullptr;
    std::map<std::string, wxCheckBox*> flag_boxes_;
};

}  // namespace tovrelle::ui
