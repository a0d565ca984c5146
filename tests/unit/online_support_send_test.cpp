// A report's trip to a local stand-in for the maker's backend: the request
// to the byte, its headers, and the message of every failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/app_info.h"
#include "core/base/utf8_path.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/online/support_report.h"
#include "online_log_capture.h"
#include "online_raw_capture_server.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

// Sends support and error reports over HTTP to servers on this machine, then compares what
// arrived, or what was thrown, with fixed expectations. backend_at() wraps a server's URL and the
// shared SECRET in settings, full_context() supplies the facts and FULL_REPORT_JSON holds the text
// they have to become. Tests that look at bytes use a RawCaptureServer, which gives one set answer
// and hands the request back; tests that need a status or a delay register routes on a
// LocalServer. The server has to exist before its URL goes into the settings, and the request is
// read after the send returns.
const std::string SECRET = "5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee5e3c0ffee0";

// Fills the settings in memory, without a settings file. The sender appends /api/feedback/report
// to base_url, so a test can pass a path such as /case3 and get a route of its own.
BackendSettings backend_at(const std::string& base_url) {
    BackendSettings backend;
    backend.base_url = base_url;
    backend.bearer_secret = BearerSecret(SECRET);
    return backend;
}

// The values are the program's own codes and types, not the words of the report: "packaged" has to
// arrive as "packagé", true as "oui", the number 2 as the text "2". The fixed app_version keeps
// the expected "v1.2.3" independent of APP_VERSION.
Json full_context() {
    return Json{{"app_version", "1.2.3"},
                {"execution_mode", "packaged"},
                {"operating_system", "Linux 6.1"},
                {"language", "fr"},
                {"current_tab", "video"},
                {"selected_output_format", "MP4 - Vidéo"},
                {"loaded_audio_files_count", 2},
                {"loaded_video_files_count", 1},
                {"auto_update_check_enabled", true},
                {"existing_output_policy", "skip"},
                {"max_concurrent_jobs", 3},
                {"ffmpeg_threads", 4}};
}

// The adjoining raw strings form one text that is compared byte for byte, so the order of the
// keys, the space after each comma and colon, and the accented letters left unescaped all count. A
// change in how the report is serialized fails here even if the JSON still means the same.
const std::string FULL_REPORT_JSON =
    R"({"app": "tovrelle", "email": "user@example.com", "summary": "Ça ne marche pas", )"
    R"("subject_hint": "Problème de conversion — v1.2.3", "sections": {"Informations techniques": {)"
    R"("Type de demande": "Problème de conversion", "Version de l'application": "1.2.3", )"
    R"("Mode d'exécution": "packagé", "Système d'exploitation": "Linux 6.1", "Langue": "fr", )"
    R"("Onglet courant": "vidéo", "Format de sortie sélectionné": "MP4 - Vidéo", "Fichiers audio chargés": "2", )"
    R"("Fichiers vidéo chargés": "1", "Vérification auto des mises à jour": "oui", )"
    R"("Politique de sortie existante": "ignorer le fichier existant", "Conversions simultanées max": "3", )"
    R"("Threads FFmpeg": "4"}}})";

// An empty text passes as well, since there is no wrong character to find; callers check the
// length of 32 separately.
bool is_lower_hex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Gives an empty text when the header does not start with the multipart prefix, so a wrong content
// type shows up as a failed length check in the caller.
std::string boundary_of(const test::RawRequest& request) {
    const std::string type = request.header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : std::string();
}

TEST(SupportSend, OnePartWithoutADebugLogByteForByteWithItsHeaders) {
    test::RawCaptureServer server(R"({"ok": true, "id": 7})");
    // The address and the message carry blanks and a line break at their ends; FULL_REPORT_JSON
    // has neither, so both must be trimmed before they are sent.
    const Json answer = send_support_report(backend_at(server.base_url()), "  user@example.com ", "conversion_problem",
                                            "\n Ça ne marche pas  ", full_context());
    EXPECT_EQ(answer, Json::parse(R"({"ok": true, "id": 7})"));
    const test::RawRequest request = server.request();
    // The head is cut at its first line end, which leaves the request line: method, path and
    // protocol.
    EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "POST /api/feedback/report HTTP/1.1");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + SECRET);
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), std::string("Tovrelle/") + APP_VERSION);
    const std::string boundary = boundary_of(request);
    EXPECT_EQ(boundary.size(), 32u);
    EXPECT_TRUE(is_lower_hex(boundary)) << boundary;
    // The boundary comes from the header and is looked for in the body, so this also proves that
    // the two agree. An empty line separates a part's headers from its content, and the two dashes
    // after the last boundary end the message. With no log given, no log_file part may appear.
    EXPECT_EQ(request.body, "--" + boundary + "\r\n" +
                                "Content-Disposition: form-data; name=\"report\"\r\n\r\n" + FULL_REPORT_JSON + "\r\n" +
                                "--" + boundary + "--\r\n");
}

TEST(SupportSend, AnErrorReportCarriesTheDebugLogAsASecondPart) {
    test::RawCaptureServer server(R"({"ok": true})");
    const std::string log = "ffmpeg version 5.1\nÉchec : option inconnue\n";
    // The blank comment must leave no "User comment" heading in the summary, and of the path just
    // the file name may travel: "/music/Chanson été.flac" becomes "Chanson été.flac".
    send_error_report(backend_at(server.base_url()), "user@example.com", "/music/Chanson été.flac", "mp3",
                      "Error opening output", log, "   ", full_context());
    const test::RawRequest request = server.request();
    const std::string boundary = boundary_of(request);
    // Fatal, because comparing the whole body with a wrong boundary would bury the cause in a long
    // difference.
    ASSERT_EQ(boundary.size(), 32u);
    // In a raw string \n stays a backslash and an n, which is the JSON escape expected on the
    // wire. The line breaks of the log part below are real ones.
    const std::string report =
        R"({"app": "tovrelle", "email": "user@example.com", "summary": "Automatic error report — conversion failure\n)"
        R"(File: Chanson été.flac\nTarget format: mp3\n\nFFmpeg error output:\nError opening output", )"
        R"("subject_hint": "Problème de conversion — v1.2.3", "sections": {"Informations techniques": {)"
        R"("Type de demande": "Problème de conversion", "Version de l'application": "1.2.3", )"
        R"("Mode d'exécution": "packagé", "Système d'exploitation": "Linux 6.1", "Langue": "fr", )"
        R"("Onglet courant": "vidéo", "Format de sortie sélectionné": "MP4 - Vidéo", "Fichiers audio chargés": "2", )"
        R"("Fichiers vidéo chargés": "1", "Vérification auto des mises à jour": "oui", )"
        R"("Politique de sortie existante": "ignorer le fichier existant", "Conversions simultanées max": "3", )"
        R"("Threads FFmpeg": "4"}}})";
    // The log goes out unchanged: its own final line break stays, and the CRLF after it belongs to
    // the multipart framing.
    EXPECT_EQ(request.body, "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"report\"\r\n\r\n" +
                                report + "\r\n" + "--" + boundary + "\r\n" +
                                "Content-Disposition: form-data; name=\"log_file\"; filename=\"debug.log\"\r\n" +
                                "Content-Type: text/plain; charset=utf-8\r\n\r\n" + log + "\r\n" + "--" + boundary +
                                "--\r\n");
}

TEST(SupportSend, EveryRequestHasItsOwnBoundary) {
    std::string boundaries[2];
    for (auto& boundary : boundaries) {
        test::RawCaptureServer server(R"({"ok": true})");
        send_support_report(backend_at(server.base_url()), "a@b.co", "other", "x", Json::object());
        boundary = boundary_of(server.request());
        // Without this check an empty boundary next to a proper one would count as different and
        // let the test pass.
        EXPECT_EQ(boundary.size(), 32u);
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
}

// Without its dashes a UUID has the version digit at index 12 and the variant at index 16, where
// the two top bits are 10 and leave 8, 9, a or b. Twenty rounds matter because a purely random
// digit would fit the version place once in sixteen tries.
TEST(SupportSend, ARandomIdIsAVersionFourUuidInLowerCaseHex) {
    for (int i = 0; i < 20; ++i) {
        const std::string id = new_random_hex_id();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_TRUE(is_lower_hex(id)) << id;
        EXPECT_EQ(id[12], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
    }
}

TEST(SupportSend, TheSummaryIsCutAtItsHundredThousandthCharacterAndTheAddressIsTrimmed) {
    // Two-byte and four-byte characters: a cut by bytes would split one.
    std::string message;
    for (int i = 0; i < 75000; ++i) message += "é𝄞";
    // The blanks around the message show the order of the steps: trimming comes before the cut.
    // Cut first, the two leading blanks would use up two of the 100000 characters and leave 49999
    // pairs instead of 50000.
    const Json report =
        build_support_report_object(" \tuser@example.com\n", "feature_request", "  " + message + "  ", Json::object());
    const std::string summary = report["summary"].get<std::string>();
    std::string expected;
    // The message has 75000 pairs, or 150000 characters, and 50000 pairs are the 100000 that
    // remain. They take 300000 bytes, at six bytes a pair; a cut at byte 100000 would land inside
    // the four-byte character of pair 16667.
    for (int i = 0; i < 50000; ++i) expected += "é𝄞";
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(report["email"], "user@example.com");
    // The context is empty here, so the version in the subject falls back to APP_VERSION.
    EXPECT_EQ(report["subject_hint"], std::string("Demande de fonctionnalité — v") + APP_VERSION);
    // The text the user reads is not cut.
    EXPECT_NE(build_support_report("user@example.com", "feature_request", message, Json::object()).find(message),
              std::string::npos);
    // 262 characters are cut to 200, which drops the whole domain. Building the report object does
    // not check the form of the address; validate_support_form() does that.
    const std::string long_address = std::string(250, 'a') + "@example.com";
    EXPECT_EQ(build_support_report_object(long_address, "other", "x", Json::object())["email"],
              std::string(200, 'a'));
}

// One answer of the server and the error it has to become: status and body go out, code and
// message are expected back, and what names the row in a failed check.
struct FailureRow {
    const char* what;
    int status;
    std::string body;
    const char* code;
    const char* message;
};

TEST(SupportSend, EveryFailureHasItsCodeAndMessage) {
    test::LocalServer server;
    // The rows fix which source wins. A known code brings the program's own message, even when the
    // server sends another; an unknown code takes the server's message, or the general one if
    // there is none. Without a usable body the status decides, so 429 with "[]" is still
    // rate_limited. A 200 counts as success when ok is the JSON value true, which the text "true"
    // is not.
    const std::vector<FailureRow> rows = {
        {"401 unauthorized", 401, R"({"error_code": "unauthorized"})", "unauthorized",
         "Unable to send the support report right now."},
        {"429 array", 429, "[]", "rate_limited", "Too many reports have been sent recently. Please try again later."},
        {"500 array", 500, "[]", "server_error", "Unable to send the support report right now."},
        {"500 not JSON", 500, "<html>oops</html>", "server_error", "Unable to send the support report right now."},
        {"429 object with a message", 429, R"({"error_code": "rate_limited", "message": "slow down"})", "rate_limited",
         "Too many reports have been sent recently. Please try again later."},
        {"400 unknown code with message", 400, R"({"error_code": "too_big", "message": "Report too big"})", "too_big",
         "Report too big"},
        {"200 not JSON", 200, "not json", "server_error", "The support server returned an invalid response."},
        {"200 array", 200, "[]", "server_error", "The support server returned an invalid response."},
        {"200 ok false rate limited", 200, R"({"ok": false, "error_code": "rate_limited", "message": "x"})",
         "rate_limited", "Too many reports have been sent recently. Please try again later."},
        {"200 unknown code with message", 200, R"({"ok": false, "error_code": "quota", "message": "Quota reached"})",
         "quota", "Quota reached"},
        {"200 unknown code without message", 200, R"({"ok": false, "error_code": "quota"})", "quota",
         "Unable to send the support report right now."},
        {"200 validation_error", 200, R"({"ok": false, "error_code": "validation_error", "message": "bad"})",
         "validation_error", "Please review the support form fields and try again."},
        {"200 invalid_json", 200, R"({"ok": false, "error_code": "invalid_json"})", "invalid_json",
         "Please review the support form fields and try again."},
        {"200 without ok", 200, R"({"id": 3})", "server_error", "Unable to send the support report right now."},
        {"200 ok as text", 200, R"({"ok": "true"})", "server_error", "Unable to send the support report right now."},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Each row has its own path, so one server can hold all the answers: row 2 is reached at
        // /case2/api/feedback/report.
        const std::string path = "/case" + std::to_string(i);
        server.routes().Post(path + "/api/feedback/report",
                             [row = rows[i]](const httplib::Request&, httplib::Response& response) {
                                 response.status = row.status;
                                 response.set_content(row.body, "application/json");
                             });
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FailureRow& row = rows[i];
        SCOPED_TRACE(row.what);
        try {
            send_support_report(backend_at(server.url("/case" + std::to_string(i))), "a@b.co", "other", "x",
                                Json::object());
            // Reached when the send returns normally. It records the failure without leaving the
            // function, so the remaining rows still run.
            ADD_FAILURE() << "no failure";
        } catch (const SupportSendError& error) {
            EXPECT_EQ(error.error_code(), row.code);
            EXPECT_EQ(error.message(), row.message);
        }
    }
}

TEST(SupportSend, TransportFailuresAndAMissingBackendHaveTheirMessages) {
    test::LocalServer server;
    server.routes().Post("/slow/api/feedback/report", [&server](const httplib::Request&, httplib::Response& response) {
        // Holds the answer back so that the row with a limit of 1 runs out of time before anything
        // is sent.
        server.stall();
        response.set_content(R"({"ok": true})", "application/json");
    });
    // Unlike FailureRow this has no status or body, because none of these cases gets an answer
    // from a server.
    struct Row {
        const char* what;
        BackendSettings backend;
        int timeout;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"connection refused", backend_at("http://127.0.0.1:" + std::to_string(test::closed_local_port())), 5,
         "Unable to contact the support server right now."},
        {"no answer in time", backend_at(server.url("/slow")), 1, "The support request timed out."},
        {"no backend settings", BackendSettings{}, 5, "Unable to send the support report right now."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        try {
            send_support_report(row.backend, "a@b.co", "other", "x", Json::object(), "", row.timeout);
            ADD_FAILURE() << "no failure";
        } catch (const SupportSendError& error) {
            // The three cases share one code, so the message is what tells them apart for the
            // user.
            EXPECT_EQ(error.error_code(), "server_error");
            EXPECT_EQ(error.message(), row.message);
        }
    }
}

TEST(SupportSend, AnAnswerThatIsNotUtf8IsAnUnexpectedFailure) {
    // The bytes ff and fe never occur in UTF-8, while the text around them is well-formed JSON
    // with ok set to true. The encoding alone has to make the send fail.
    test::RawCaptureServer server("{\"ok\": true, \"x\": \"\xff\xfe\"}");
    try {
        send_support_report(backend_at(server.base_url()), "a@b.co", "other", "x", Json::object());
        ADD_FAILURE() << "no failure";
    } catch (const SupportSendError& error) {
        // Handlers are tried from top to bottom, so this one has to come before the TovrelleError
        // handler: a send failure that is also a TovrelleError would otherwise be taken for the
        // expected outcome.
        ADD_FAILURE() << "a send failure: " << error.what();
    } catch (const TovrelleError& error) {
        EXPECT_EQ(std::string(error.what()), "The support server's answer is not valid UTF-8 text.");
    }
}

// The secret goes in the Authorization header and nowhere else: not in the
// log (at every level), the body, a text shown to the user, an exception's
// text or any file the program wrote.
TEST(SupportSend, TheSecretTravelsOnlyInTheAuthorizationHeader) {
    testing::TempFolder folder("tovrelle-secret");
    // The temporary folder lies inside the test's own folder, so whatever the program leaves there
    // is covered by the file search at the end.
    testing::SystemTemporaryFolder temporary(folder.path() / "tmp");
    const fs::path settings_file = folder.path() / "install" / BACKEND_SETTINGS_FILENAME;
    // Has to start before the settings are loaded, since reading the secret is itself a step that
    // could log it.
    test::LogCapture log;
    std::string seen;  // everything the program handed back
    std::string body;

    test::RawCaptureServer accepting(R"({"ok": true})");
    test::write_text(settings_file, R"({"base_url": ")" + accepting.base_url() + R"(/", "bearer_secret": ")" + SECRET +
                                        "\"}");
    // Goes through the file instead of backend_at(), so that the loading code is part of what is
    // watched.
    const BackendSettings backend = load_backend_settings(settings_file);
    ASSERT_TRUE(backend.available());
    // The folder must exist, so that ffmpeg fails over the sample rate and not over a missing
    // output folder.
    fs::create_directories(folder.path() / "out");
    const std::string verbose = rerun_ffmpeg_verbose(
        {path_to_utf8(get_ffmpeg_path()), "-f", "lavfi", "-i", "sine=duration=1", "-ar", "1000", "-c:a", "libmp3lame",
         path_to_utf8(folder.path() / "out" / "a.mp3")});
    // Shows that ffmpeg really ran and gave its own output; a short note about a program that
    // could not start would prove little.
    EXPECT_NE(verbose.find("Specified sample rate"), std::string::npos) << verbose;
    seen += verbose;
    seen += send_error_report(backend, "a@b.co", "/x/a.wav", "mp3", "failed", verbose, "no idea", full_context()).dump();
    const test::RawRequest request = accepting.request();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + SECRET);
    body += request.body;

    test::LocalServer refusing;
    refusing.routes().Post("/api/feedback/report", [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content(R"({"error_code": "unauthorized"})", "application/json");
    });
    // One target answers with a refusal and the other cannot be reached, so the error texts of
    // both paths are searched.
    const std::vector<BackendSettings> failing = {
        backend_at(refusing.url("")),
        backend_at("http://127.0.0.1:" + std::to_string(test::closed_local_port())),
    };
    for (const auto& target : failing) {
        try {
            send_support_report(target, "a@b.co", "other", "x", full_context(), "log");
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& error) {
            // Catches the broad std::exception because any text that could reach the user matters
            // here, whatever its type.
            seen += error.what();
        }
    }
    seen += build_support_report("a@b.co", "other", "x", full_context());
    seen += build_support_subject("other", full_context());

    const std::string logged = log.text();
    // Searching an empty log would find nothing and prove nothing.
    EXPECT_FALSE(logged.empty());
    EXPECT_EQ(logged.find(SECRET), std::string::npos) << logged;
    EXPECT_EQ(seen.find(SECRET), std::string::npos) << seen;
    EXPECT_EQ(body.find(SECRET), std::string::npos);
    // "Bearer " is seven characters long, so the first place the secret occurs must be right
    // behind it. The next check searches on from one character later and must find no second
    // place.
    EXPECT_EQ(request.head.find(SECRET), request.head.find("Bearer ") + 7);
    EXPECT_EQ(request.head.find(SECRET, request.head.find(SECRET) + 1), std::string::npos);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        // The settings file is left out because the test itself put the secret there.
        if (!entry.is_regular_file() || entry.path() == settings_file) continue;
        ++files;
        EXPECT_EQ(test::read_text(entry.path()).find(SECRET), std::string::npos) << entry.path();
    }
    // The re-run removed its output; nothing was written elsewhere either.
    EXPECT_EQ(files, 0);
}

TEST(SupportSend, FailureMessagesAreTranslated) {
    // The texts are French from here to the end of the test. Other tests expect English, so the
    // switch must not outlive this object.
    test::FrenchInterface french;
    EXPECT_EQ(map_support_error_message("rate_limited", ""),
              "Trop de rapports ont été envoyés récemment. Veuillez réessayer plus tard.");
    // A message of blanks counts as none, so the unknown code gets the general text.
    EXPECT_EQ(map_support_error_message("unknown", "  "),
              "Impossible d'envoyer le rapport au support pour le moment.");
}

}  // namespace
}  // namespace tovrelle
