/*
 * Opens segment editors as children of the main window and closes them together on request. No
 * list of editors is kept: the frame's children are searched whenever they must be closed. Each
 * editor reaches exports and settings through callbacks and pointers filled in here.
 */
#include "ui/main_window/editor_windows_controller.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <memory>
#include <utility>
#include <vector>

#include "ui/main_window/controller_host.h"
#include "ui/models/editor_windows_flow.h"
#include "ui/segment_editor/segment_editor_frame.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

EditorWindowsController::EditorWindowsController(ControllerHost& host, EditorExports exports)
    : host_(host), exports_(std::move(exports)) {}

void EditorWindowsController::open_segment_editor(const MediaMetadata& item) {
    wxFrame& frame = host_.frame();
    switch (segment_editor_opening(item)) {
        case SegmentEditorOpening::ignore: return;
        case SegmentEditorOpening::no_duration:
            wxMessageBox(tr("This file has no known duration and cannot be cut."), tr("Cannot cut"),
                         wxOK | wxICON_WARNING, &frame);
            return;
        case SegmentEditorOpening::open: break;
    }
    // The editor asking for an export: its boxes go over it, not over the main window.
    auto editor = std::make_shared<wxWeakRef<wxWindow>>();
    SegmentEditorHost host;
    // The callback is needed before the editor exists, so it shares a weak reference that is
    // filled in by the last statement. If the editor has since been destroyed, the reference is
    // null and the main frame becomes the parent.
    host.run_export = [this, editor, &frame](const MediaMetadata& edited, SegmentPlan& plan, const std::string& mode,
                                             const std::string& format_key, const Json& settings) {
        return exports_.run_export(editor->get() ? editor->get() : &frame, edited, plan, mode, format_key, settings);
    };
    host.choose_settings = exports_.choose_settings;
    // A pointer to the live settings, not a copy, so they must outlive the editor.
    host.settings = &host_.settings();
    host.save_settings = [this] { host_.save_settings(); };
    // Owned by the main window as its child; it destroys itself when closed.
    *editor = new SegmentEditorFrame(&frame, item, std::move(host));
}

bool EditorWindowsController::close_all() {
    // Collected first, because closing an editor can alter the child list being walked. Editors
    // already awaiting destruction are skipped.
    std::vector<SegmentEditorFrame*> editors;
    for (wxWindow* child : host_.frame().GetChildren())
        if (auto* editor = dynamic_cast<SegmentEditorFrame*>(child); editor && !editor->IsBeingDeleted())
            editors.push_back(editor);
    // Stops at the first refusal: if the second of three stays open, the first is already closed
    // and the third is never asked. With no editors the result is true.
    for (SegmentEditorFrame* editor : editors)
        if (!editor->Close()) return false;
    return true;
}

}  // namespace tovrelle::ui
