// Where the keyboard focus goes around a long run: taken when the user asks
// for the run, moved to Stop when the busy state hides or disables the
// control that had it, and given back after the run's end has been told.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/toplevel.h>

#include <utility>

#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"

namespace tovrelle::ui {

FocusOrigin MainWindow::_focus_origin(const FocusPlace& place) const {
    if (place.other_window) return FocusOrigin::other_window;
    if (place.list) return FocusOrigin::media_list;
    const wxWindow* w = place.window.get();
    if (!w) return FocusOrigin::unknown;
    if (w == start_button_ || w == merge_button_) return FocusOrigin::run_button;
    if (w == format_choice_ || w == settings_button_ || w == presets_button_) return FocusOrigin::locked_control;
    if (wxGetTopLevelParent(const_cast<wxWindow*>(w)) == this) return FocusOrigin::usable_control;
    return FocusOrigin::unknown;
}

void MainWindow::_remember_run_origin(FocusPlace place) { focus_before_run_ = std::move(place); }

void MainWindow::_focus_run_start() {
    if (run_focus(_focus_origin(focus_before_run_)).during == FocusTarget::stop_button) stop_button_->SetFocus();
}

void MainWindow::_focus_list_row(const FocusPlace& place) {
    // The list the user was on, or the one in view.
    const MediaKind kind = place.list.value_or(current_kind_);
    MediaListView* list = _list_view(kind);
    FocusPlace row_place;
    row_place.list = kind;
    row_place.row = place.list ? place.row : list->focused_row();
    _restore_focus(row_place);
}

void MainWindow::_return_focus_after_run() {
    const FocusPlace& place = focus_before_run_;
    switch (run_focus(_focus_origin(place)).after) {
        case FocusTarget::asking_window: {
            wxWindow* other = place.other_window.get();
            if (!other || other->IsBeingDeleted() || !other->IsShown()) return _focus_list_row(place);
            other->Raise();
            wxWindow* w = place.window.get();
            if (!w || w->IsBeingDeleted() || !w->IsShownOnScreen()) return;
            if (auto* list = dynamic_cast<MediaListView*>(w))
                list->focus_from_keyboard();
            else
                w->SetFocus();
            return;
        }
        case FocusTarget::origin: {
            wxWindow* w = place.window.get();
            if (w && !w->IsBeingDeleted() && w->IsShownOnScreen() && w->IsEnabled()) {
                w->SetFocus();
                return;
            }
            return _focus_list_row(place);
        }
        case FocusTarget::list_row: return _focus_list_row(place);
        case FocusTarget::keep:
        case FocusTarget::stop_button: return;
    }
}

wxWindow* MainWindow::_run_message_parent() const {
    wxWindow* asker = run_asker_.get();
    return asker && !asker->IsBeingDeleted() ? asker : const_cast<MainWindow*>(this);
}

}  // namespace tovrelle::ui
