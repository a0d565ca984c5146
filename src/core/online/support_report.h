#pragma once
// Problem reports sent to the maker's backend: the issue types, the technical
// context of the main window, the form's validation, the English texts the
// user reads and copies, the multipart request with its French technical
// section, the mapping of the backend's error codes, and the verbose re-run
// of a failed conversion whose log goes with an error report.
#include <chrono>
#include <string>
#include <vector>

#include "core/base/errors.h"
#include "core/base/json.h"
#include "core/online/backend_settings.h"

namespace tovrelle {

class SettingsStore;

inline constexpr const char* SUPPORT_REPORT_PATH = "/api/feedback/report";
inline constexpr int SUPPORT_HTTP_TIMEOUT_SECONDS = 15;
inline constexpr std::chrono::seconds VERBOSE_RERUN_TIMEOUT{30};
inline constexpr std::size_t MAX_SUPPORT_EMAIL_CHARS = 200;
inline constexpr std::size_t MAX_SUPPORT_SUMMARY_CHARS = 100000;  // characters, not bytes

struct SupportIssueType {
    const char* code;          // "conversion_problem"
    const char* label;         // English message id, translated for display
    const char* french_label;  // what the report sent to the backend carries
};

// In the order of the contact dialog's choice.
const std::vector<SupportIssueType>& get_support_issue_type_items();
std::vector<std::string> get_support_issue_type_codes();
// Translated label; an unknown code is "Other".
std::string build_support_issue_label(const std::string& issue_type);
// The French label; an unknown code is "Autre".
std::string build_support_issue_label_fr(const std::string& issue_type);

// What the window knows when a dialog opens; the settings come from the store.
struct SupportWindowFacts {
    std::string current_tab;             // "audio", "video" or "image"; empty: none
    std::string selected_output_format;  // the format's label; empty when none selected
    std::size_t loaded_audio_files_count = 0;
    std::size_t loaded_video_files_count = 0;
};

// The support context, keys in the documented order: app_version,
// execution_mode, operating_system, language, current_tab,
// selected_output_format, loaded_audio_files_count, loaded_video_files_count,
// auto_update_check_enabled, existing_output_policy, max_concurrent_jobs,
// ffmpeg_threads.
Json collect_support_context(const SupportWindowFacts& window, const SettingsStore& settings);

bool validate_support_email(const std::string& email_address);
// The first failing check's translated message, or empty when valid.
std::string validate_support_form(const std::string& email_address, const std::string& issue_type,
                                  const std::string& user_message);

// English (translated) texts for display and manual sending.
std::string build_support_subject(const std::string& issue_type, const Json& context);
std::string build_support_technical_block(const Json& context);
std::string build_support_report(const std::string& email_address, const std::string& issue_type,
                                 const std::string& user_message, const Json& context);

// What travels: the French technical section (13 text values), the report
// object and its one-line JSON text.
// The one-argument form takes the issue from the context's "issue_type"
// ("other" when absent).
Json build_support_technical_section_fr(const Json& context);
Json build_support_technical_section_fr(const std::string& issue_type, const Json& context);
Json build_support_report_object(const std::string& email_address, const std::string& issue_type,
                                 const std::string& user_message, const Json& context);
std::string support_report_json_text(const Json& report);

// 32 lower-case hexadecimal characters of a new random (version 4) UUID.
std::string new_random_hex_id();

struct MultipartBody {
    std::string boundary;
    std::string content_type;  // "multipart/form-data; boundary=…"
    std::string bytes;
};
// The request body: the "report" field, and the "log_file" part named
// "debug.log" only when `debug_log` is not empty.
MultipartBody build_support_multipart(const std::string& report_json, const std::string& debug_log,
                                      const std::string& boundary);

class SupportSendError : public TovrelleError {
public:
    SupportSendError(std::string error_code, const std::string& message)
        : TovrelleError(message), error_code_(std::move(error_code)) {}
    const std::string& error_code() const { return error_code_; }
    std::string message() const { return what(); }

private:
    std::string error_code_;
};

// The translated message for a backend error code, falling back to the
// backend's own message for codes it does not know.
std::string map_support_error_message(const std::string& error_code, const std::string& backend_message);

// Sends a report and returns the backend's answer object. Blocking; for
// worker threads. Throws SupportSendError; unavailable backend settings fail
// with "server_error" without any request. Anything else unexpected (an
// answer that is not UTF-8) is a TovrelleError with its text.
Json send_support_report(const BackendSettings& backend, const std::string& email_address,
                         const std::string& issue_type, const std::string& user_message, const Json& context,
                         const std::string& debug_log = {}, int timeout_seconds = SUPPORT_HTTP_TIMEOUT_SECONDS);

// Runs the failed converter command again with "-loglevel verbose" and
// returns its error output; never throws. The re-run never writes onto a file
// that exists and leaves no output behind.
std::string rerun_ffmpeg_verbose(const std::vector<std::string>& original_cmd,
                                 std::chrono::seconds timeout = VERBOSE_RERUN_TIMEOUT);

std::string build_error_report_message(const std::string& input_path, const std::string& target_format,
                                       const std::string& ffmpeg_stderr, const std::string& user_comment);
Json send_error_report(const BackendSettings& backend, const std::string& email, const std::string& input_path,
                       const std::string& target_format, const std::string& ffmpeg_stderr,
                       const std::string& verbose_log, const std::string& user_comment,
                       const Json& support_context);

}  // namespace tovrelle
