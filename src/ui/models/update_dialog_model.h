#pragma once
// The window-free decisions of the update check and of the update dialog:
// the release notes as plain text a screen reader reads line by line, the
// download's progress in words, and what the user is told after a check or a
// download, so the windows only carry them out.
#include <cstdint>
#include <optional>
#include <string>

#include "core/online/updater_errors.h"

namespace tovrelle {

// ---- release notes ----
// Markdown headings become plain lines, "- " and "* " bullets start with
// "\u2022 ", bold and code marks are dropped, [label](address) becomes
// "label (address)"; the rest stays as written.
std::string release_notes_plain_text(const std::string& notes);

// ---- download progress ----
// The whole percentage received (rounded down, at most 100), or nothing when
// the server announced no size (the bar then pulses).
std::optional<int> download_percent(std::uint64_t downloaded, std::uint64_t total);
// "Downloading update... {percent}%", or "Downloading update..." without a size.
std::string download_status_text(std::uint64_t downloaded, std::uint64_t total);

// ---- what the dialog says after a download ----
enum class DialogFocus {
    feedback,      // the feedback line, so the screen reader reads it
    release_page,  // "Open Release Page": the way left to get the update
};

struct DownloadFeedback {
    std::string text;  // translated
    bool error = false;
    DialogFocus focus = DialogFocus::feedback;
    // The verified installer may be offered for installation ("Install
    // Update" question); otherwise it is deleted at once.
    bool ask_to_install = false;
};

// A download that failed with `kind` and its translated `message`.
DownloadFeedback download_failure_feedback(UpdateDownloadError::Kind kind, const std::string& message);
// A verified download, on a system whose installer this is (`installs_here`)
// or not.
DownloadFeedback download_success_feedback(bool installs_here);

// ---- what the main window does with a check's result ----
enum class CheckReaction {
    nothing,               // an automatic check that found nothing to tell
    error_box,             // "Error" box with the message; status "Unable to check for updates."
    up_to_date_box,        // "Info" box "You are up to date."
    log_skipped,           // automatic: "Automatic update check skipped: ..."
    log_no_newer,          // automatic: nothing newer
    log_busy,              // automatic: newer, but a run is going on
    offer_update,          // status "Update available: {version}", then the dialog
};

struct CheckResultFacts {
    bool interactive = false;
    bool has_release = false;
    bool has_message = false;  // the lookup failed with a message
    bool newer = false;        // the release orders after the running version
    bool busy = false;         // a run is going on now
};

CheckReaction react_to_check_result(const CheckResultFacts& facts);

}  // namespace tovrelle
