// The deployment file of the backend: what makes it usable, and that no
// refusal ever quotes it into the log.
#include <gtest/gtest.h>
#include <algorithm>

#include "core/online/backend_settings.h"
#include "online_log_capture.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

// This is 64 lower-case hex digits. The rows build their bad secrets from it: substr(1) leaves 63
// digits, an added "0" makes 65, and substr(1) plus "g" has the right length but one character
// that is not hex.
const std::string SECRET = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

using test::LogCapture;

// Each row gets a folder and a log capture of its own, so neither a file nor a logged line of one
// row can reach the checks of the next.
TEST(BackendSettingsFile, OnlyAWellFormedFileMakesTheBackendAvailable) {
    struct Row {
        const char* what;
        std::string content;  // empty: no file
        std::string base_url;  // expected; empty: unavailable
    };
    // The same 64 digits in capitals, so that the case of the letters is all that can get this
    // secret refused.
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const std::vector<Row> rows = {
        {"https", R"({"base_url": "https://backend.example.com", "bearer_secret": ")" + SECRET + "\"}",
         "https://backend.example.com"},
        {"trailing slashes", R"({"base_url": "https://backend.example.com/api//", "bearer_secret": ")" + SECRET + "\"}",
         "https://backend.example.com/api"},
        {"loopback http", R"({"base_url": "http://127.0.0.1:8080", "bearer_secret": ")" + SECRET + "\"}",
         "http://127.0.0.1:8080"},
        {"no file", "", ""},
        {"not JSON", "{\"base_url\": \"https://x.example\", \"bearer_secret\": \"" + SECRET, ""},
        {"an array", "[\"" + SECRET + "\"]", ""},
        {"plain http elsewhere", R"({"base_url": "http://backend.example.com", "bearer_secret": ")" + SECRET + "\"}", ""},
        {"ftp", R"({"base_url": "ftp://127.0.0.1", "bearer_secret": ")" + SECRET + "\"}", ""},
        {"no address", R"({"bearer_secret": ")" + SECRET + "\"}", ""},
        {"address only slashes", R"({"base_url": "/", "bearer_secret": ")" + SECRET + "\"}", ""},
        {"address not text", R"({"base_url": 12, "bearer_secret": ")" + SECRET + "\"}", ""},
        {"no secret", R"({"base_url": "https://backend.example.com"})", ""},
        {"upper-case secret", R"({"base_url": "https://backend.example.com", "bearer_secret": ")" + upper + "\"}", ""},
        {"short secret", R"({"base_url": "https://backend.example.com", "bearer_secret": ")" + SECRET.substr(1) + "\"}",
         ""},
        {"long secret", R"({"base_url": "https://backend.example.com", "bearer_secret": ")" + SECRET + "0\"}", ""},
        {"secret not hex", R"({"base_url": "https://backend.example.com", "bearer_secret": ")" + SECRET.substr(1) + "g\"}",
         ""},
        {"secret not text", R"({"base_url": "https://backend.example.com", "bearer_secret": 5})", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testing::TempFolder folder("tovrelle-backend");
        const auto file = folder.path() / BACKEND_SETTINGS_FILENAME;
        // Empty content leaves the path without a file, so the "no file" row tests a missing file
        // and not an empty one.
        if (!row.content.empty()) test::write_text(file, row.content);
        // The capture has to exist before the load, or the line logged for a refusal would be
        // missed.
        LogCapture log;
        const BackendSettings settings = load_backend_settings(file);
        EXPECT_EQ(settings.available(), !row.base_url.empty());
        EXPECT_EQ(settings.base_url, row.base_url);
        if (settings.available()) {
            EXPECT_EQ(settings.address("/api/feedback/report"), row.base_url + "/api/feedback/report");
            EXPECT_EQ(settings.bearer_secret.authorization_header(), "Authorization: Bearer " + SECRET);
        } else {
            // A refusal drops the secret even if the secret itself was well formed, as in the
            // "ftp" row.
            EXPECT_TRUE(settings.bearer_secret.empty());
            // One line that names the file, none that quotes it.
            const std::string logged = log.text();
            EXPECT_NE(logged.find(file.string()), std::string::npos) << logged;
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        }
        const std::string logged = log.text();
        // A search for 16 digits also finds a partial quote. It covers the altered secrets too:
        // the 63-digit one starts at "1", but still holds "0123456789abcdef" from its offset 15.
        EXPECT_EQ(logged.find(SECRET.substr(0, 16)), std::string::npos) << logged;
        EXPECT_EQ(logged.find(upper.substr(0, 16)), std::string::npos) << logged;
    }
}

}  // namespace
}  // namespace tovrelle
