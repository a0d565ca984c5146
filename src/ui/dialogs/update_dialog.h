#pragma once
// Tells the user that a newer version exists, shows its notes as plain text,
// downloads and verifies the installer with progress in words and gauge, and
// offers the release page where the installer cannot be used.
#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/models/update_dialog_model.h"
#include "core/online/update_jobs.h"
#include "core/online/updater_release.h"

class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

namespace tovrelle::ui {

class UpdateDialog final : public wxDialog {
public:
    // Hands a verified installer over and closes the program: true when the
    // launch was handed over, false when refused or failed.
    using BeginInstall = std::function<bool(const DownloadResult& download, const std::string& version)>;

    UpdateDialog(wxWindow* parent, ReleaseInfo release, BeginInstall begin_install);
    ~UpdateDialog() override;

private:
    // Builds the window; returns the texts at its top that the focus never
    // reaches (the news and the versions), for the dialog's description.
    std::vector<wxWindow*> _build();
    void on_download();
    void on_cancel_download();
    void on_open_release_page();
    void on_char_hook(wxKeyEvent& event);
    void on_close(wxCloseEvent& event);
    void _enter_downloading_state();
    void _leave_downloading_state();
    void _on_progress(std::uint64_t downloaded, std::uint64_t total);
    void _on_download_finished(InstallerDownloadOutcome outcome);
    void _offer_installation(const DownloadResult& download);
    void _discard_installer(const DownloadResult& download);
    void _show_feedback(const wxString& text, bool error, DialogFocus focus = DialogFocus::feedback);
    void _set_download_status(const wxString& text);

    ReleaseInfo release_;
    BeginInstall begin_install_;
    std::unique_ptr<InstallerDownloadJob> download_;
    bool downloading_ = false;

    wxTextCtrl* notes_ = nullptr;
    wxStaticText* feedback_ = nullptr;
    wxGauge* progress_ = nullptr;
    wxStaticText* download_status_ = nullptr;
    wxButton* download_button_ = nullptr;
    wxButton* release_page_button_ = nullptr;
    wxButton* cancel_button_ = nullptr;
    wxButton* close_button_ = nullptr;
};

}  // namespace tovrelle::ui
