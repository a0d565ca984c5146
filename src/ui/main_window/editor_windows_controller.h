#pragma once
// The "Cut / Split" editors the main window opens: each a top-level window
// of its own, owned by the main window as its child, and closed with it
// (each asks first about the cuts it would lose).
#include <functional>
#include <string>

#include "core/base/json.h"
#include "core/media/probe.h"
#include "ui/main_window/window_part.h"

class wxWindow;

namespace tovrelle {
struct SegmentPlan;
}

namespace tovrelle::ui {

class ControllerHost;
struct ExportFormatChoice;

// What an editor asks of the window: an export started over the editor
// (`editor`), true when it started; the export's format and settings.
struct EditorExports {
    std::function<bool(wxWindow* editor, const MediaMetadata& item, SegmentPlan& plan, const std::string& mode,
                       const std::string& format_key, const Json& settings)>
        run_export;
    std::function<ExportFormatChoice(wxWindow* parent, const MediaMetadata& item)> choose_settings;
};

class EditorWindowsController : WindowPart {
public:
    EditorWindowsController(ControllerHost& host, EditorExports exports);

    // Opens an editor on `item`, or tells why it cannot be cut.
    void open_segment_editor(const MediaMetadata& item);
    // Closes every open editor as its Close command does; false when one stays open.
    bool close_all();

private:
    ControllerHost& host_;
    EditorExports exports_;
};

}  // namespace tovrelle::ui
