// The report's trip to the maker's backend: the multipart body, the request,
// and the backend's answers and failures turned into the user's messages.

#include <stdexcept>

#include "core/app/app_info.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/online/http_client.h"
#include "core/online/support_report.h"
#include "platform/crypto.h"

namespace tovrelle {

namespace {

const char* const SERVER_ERROR = "server_error";

std::string unable_to_send() { return _translate("Unable to send the support report right now."); }

// Throws instead of returning; [[noreturn]] lets send_support_report end on such a call without a
// return value, and keeps its switch cases from running into one another.
[[noreturn]] void fail(const std::string& code, const std::string& message) { throw SupportSendError(code, message); }

// The member as text; empty when absent or not text.
std::string text_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    // A member of another type counts as absent, so an error_code sent as the number 429 gives
    // empty text and the caller's fallback applies.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

[[noreturn]] void fail_with_backend_object(const Json& object) {
    std::string code = text_member(object, "error_code");
    // The fallback is set before the mapping, so an object without a usable code is reported as
    // server_error and its own message is not shown.
    if (code.empty()) code = SERVER_ERROR;
    fail(code, map_support_error_message(code, text_member(object, "message")));
}

[[noreturn]] void fail_with_error_status(const online::HttpResponse& response) {
    LOG_WARNING("Rapport refusé par le serveur de support : statut HTTP {}", response.status);
    const Json answer = parse_json_text(response.body);
    // A body that is not JSON is treated as an object without members, which ends in server_error
    // with the general text.
    if (answer.is_discarded()) fail_with_backend_object(Json::object());
    if (answer.is_object()) fail_with_backend_object(answer);
    if (response.status == 429)
        fail("rate_limited", _translate("Too many reports have been sent recently. Please try again later."));
    fail(SERVER_ERROR, unable_to_send());
}

}  // namespace

std::string new_random_hex_id() {
    unsigned char bytes[16];
    platform::random_bytes(bytes, sizeof bytes);
    // Keeps the low four bits and sets the high ones to 4: 0xFF becomes 0x4F, so the 13th
    // hexadecimal character is 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Clears the top two bits, then sets them to 10: 0xFF becomes 0xBF, so the 17th character is
    // 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC variant
    return platform::lower_hex(bytes, sizeof bytes);
}

// Nothing here searches the report or the log for the boundary, so the caller must pass one that
// occurs in neither; send_support_report uses a new random one.
MultipartBody build_support_multipart(const std::string& report_json, const std::string& debug_log,
                                      const std::string& boundary) {
    MultipartBody body;
    body.boundary = boundary;
    body.content_type = "multipart/form-data; boundary=" + boundary;
    std::string& bytes = body.bytes;
    bytes += "--" + boundary + "\r\n";
    bytes += "Content-Disposition: form-data; name=\"report\"\r\n\r\n";
    // By the multipart format, this line break belongs to the delimiter that follows and not to
    // the report's text.
    bytes += report_json + "\r\n";
    if (!debug_log.empty()) {
        bytes += "--" + boundary + "\r\n";
        bytes += "Content-Disposition: form-data; name=\"log_file\"; filename=\"debug.log\"\r\n";
        bytes += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
        bytes += debug_log + "\r\n";
    }
    bytes += "--" + boundary + "--\r\n";
    return body;
}

std::string map_support_error_message(const std::string& error_code, const std::string& backend_message) {
    if (error_code == "validation_error" || error_code == "invalid_json")
        return _translate("Please review the support form fields and try again.");
    if (error_code == "rate_limited")
        return _translate("Too many reports have been sent recently. Please try again later.");
    if (error_code == "unauthorized" || error_code == SERVER_ERROR) return unable_to_send();
    // An unknown code keeps the backend's message as received, untrimmed; a blank one gives way to
    // the general text, so the user is not shown an empty error.
    return trim_blanks(backend_message).empty() ? unable_to_send() : backend_message;
}

Json send_support_report(const BackendSettings& backend, const std::string& email_address,
                         const std::string& issue_type, const std::string& user_message, const Json& context,
                         const std::string& debug_log, int timeout_seconds) {
    if (!backend.available()) fail(SERVER_ERROR, unable_to_send());
    const Json report = build_support_report_object(email_address, issue_type, user_message, context);
    const MultipartBody body = build_support_multipart(support_report_json_text(report), debug_log, new_random_hex_id());

    online::HttpRequest request;
    request.url = backend.address(SUPPORT_REPORT_PATH);
    request.timeout_seconds = timeout_seconds;
    request.headers = {"Accept: application/json", "Content-Type: " + body.content_type,
                       backend.bearer_secret.authorization_header(),
                       std::string("User-Agent: ") + APP_EXE_NAME + "/" + APP_VERSION};
    online::HttpResponse response;
    try {
        response = online::http_post(request, body.bytes);
    } catch (const online::HttpFailure& failure) {
        // The library's text names the address and the cause, never a header.
        LOG_WARNING("Envoi du rapport de support impossible : {}", failure.what());
        using Kind = online::HttpFailure::Kind;
        switch (failure.kind()) {
            case Kind::timed_out:
                fail(SERVER_ERROR, _translate("The support request timed out."));
            case Kind::write_failed:
            case Kind::incomplete:
                fail(SERVER_ERROR, _translate("The support server returned an invalid response."));
            default:
                fail(SERVER_ERROR, _translate("Unable to contact the support server right now."));
        }
    }
    // http_post follows no redirect and returns an answer of any status, so a 302 arrives here and
    // counts as an error.
    if (response.status < 200 || response.status >= 300) fail_with_error_status(response);
    // Dropping invalid bytes changes the text only when there are some, so a difference proves the
    // answer is not UTF-8. Checked before parsing, and thrown as the base error, without a code.
    if (drop_invalid_utf8(response.body) != response.body)
        throw TovrelleError(_translate("The support server's answer is not valid UTF-8 text."));
    const Json answer = parse_json_text(response.body);
    if (answer.is_discarded() || !answer.is_object())
        fail(SERVER_ERROR, _translate("The support server returned an invalid response."));
    const auto ok = answer.find("ok");
    // Success needs a real boolean true: a missing ok, the number 1 or the text "true" all go to
    // the failure path below.
    if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) {
        LOG_INFO("Rapport de support envoyé");
        return answer;
    }
    // A 2xx answer can still carry a refusal: {"ok": false, "error_code": "rate_limited"} ends in
    // the too-many-reports message.
    fail_with_backend_object(answer);
}

std::string build_error_report_message(const std::string& input_path, const std::string& target_format,
                                       const std::string& ffmpeg_stderr, const std::string& user_comment) {
    // Read by the maker: always in English, whatever the interface language.
    std::string file_name = "unknown";
    // Only the last path component is used, so /music/a.wav gives a.wav and the user's folders
    // stay out of this line.
    if (!trim_blanks(input_path).empty()) file_name = path_to_utf8(utf8_to_path(input_path).filename());
    std::string message = "Automatic error report — conversion failure\n";
    message += "File: " + file_name + "\n";
    message += "Target format: " + target_format + "\n";
    message += "\n";
    message += "FFmpeg error output:\n";
    message += trim_blanks(ffmpeg_stderr).empty() ? std::string("(no output captured)") : ffmpeg_stderr;
    const std::string comment = trim_blanks(user_comment);
    if (!comment.empty()) message += "\n\nUser comment:\n" + comment;
    return message;
}

Json send_error_report(const BackendSettings& backend, const std::string& email, const std::string& input_path,
                       const std::string& target_format, const std::string& ffmpeg_stderr,
                       const std::string& verbose_log, const std::string& user_comment,
                       const Json& support_context) {
    // The text takes the place of the user's message, and so gets the same trimming and length
    // cap; an empty verbose_log means no log_file part.
    return send_support_report(backend, email, "conversion_problem",
                               build_error_report_message(input_path, target_format, ffmpeg_stderr, user_comment),
                               support_context, verbose_log);
}

}  // namespace tovrelle
