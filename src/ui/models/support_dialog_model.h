#pragma once
// What the contact dialog and the error-report dialog decide without a
// window: where the focus goes after the form is refused, the question the
// error-report dialog asks, the colours of their feedback lines, the label
// of the technical-details button, which address is remembered and which
// message a failed send shows.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"

namespace tovrelle::ui {

// The input that takes the focus, with its text selected, after the form
// was refused; `none` leaves the focus on the feedback line.
enum class SupportFormFocus { none, email, description };

// The address is checked first, then the description; an issue type cannot
// be wrong from the choice, which always gives one of the known codes.
inline SupportFormFocus support_form_focus(bool email_valid, const std::string& description) {
    if (!email_valid) return SupportFormFocus::email;
    if (trim_blanks(description).empty()) return SupportFormFocus::description;
    return SupportFormFocus::none;
}

// The issue code of the choice's selection; the first code when nothing
// (or something out of range) is selected.
inline std::string support_issue_code_at(const std::vector<std::string>& codes, int selection) {
    if (codes.empty()) return {};
    if (selection < 0 || static_cast<std::size_t>(selection) >= codes.size()) return codes.front();
    return codes[static_cast<std::size_t>(selection)];
}

// The address to store as support_user_email after a change, or nothing:
// only a valid address (already trimmed by the caller) that differs from the
// stored one is remembered, so an invalid one never replaces a good one.
inline std::optional<std::string> address_to_remember(const std::string& trimmed_address, bool valid,
                                                      const std::string& stored) {
    if (!valid || trimmed_address == stored) return std::nullopt;
    return trimmed_address;
}

// "The conversion of song.flac to MP3 failed. ..." with the file's name
// without its folder, or "Unknown file" when the job had no input path.
inline std::string error_report_question(const std::string& input_path, const std::string& target_format) {
    std::string file_name;
    if (!input_path.empty()) file_name = path_to_utf8(utf8_to_path(input_path).filename());
    if (file_name.empty()) file_name = _translate("Unknown file");
    std::string format = target_format;
    for (char& c : format)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return _translatef("The conversion of {filename} to {format} failed.\nWould you like to send an error report to support?",
                       {{"filename", file_name}, {"format", format}});
}

struct FeedbackColour {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    bool operator==(const FeedbackColour&) const = default;
};

// The contact form writes in dark red and dark green; the small error-report
// window in pure red and a brighter green.
enum class ReportDialogKind { contact, error_report };

inline FeedbackColour feedback_colour(ReportDialogKind dialog, bool error) {
    if (dialog == ReportDialogKind::contact) return error ? FeedbackColour{180, 0, 0} : FeedbackColour{0, 120, 0};
    return error ? FeedbackColour{255, 0, 0} : FeedbackColour{0, 128, 0};
}

// The technical-details button says what pressing it does next.
inline std::string technical_details_button_label(bool details_shown) {
    return details_shown ? _translate("Hide technical details") : _translate("Show technical details");
}

// What a failed send shows: the failure's own text, or the dialog's general
// message when the failure said nothing.
inline std::string support_send_failure_text(const std::string& message) {
    if (!trim_blanks(message).empty()) return message;
    return _translate("Unable to send the support report right now.");
}

inline std::string error_report_failure_text(const std::string& message) {
    if (!trim_blanks(message).empty()) return message;
    return _translate("Unable to send the error report right now.");
}

}  // namespace tovrelle::ui
