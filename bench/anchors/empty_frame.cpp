// The anchor of bench_startup: the least a wxWidgets program does to show a
// window, with the main window's size. The bench sees the frame appear on
// the X server, exactly as it sees the real program's window appear.
#include <wx/app.h>
#include <wx/frame.h>

class EmptyFrameApp final : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Empty frame", wxDefaultPosition, wxSize(950, 650));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(EmptyFrameApp);
