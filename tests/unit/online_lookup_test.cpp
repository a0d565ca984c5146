// The release lookup against a local server standing in for GitHub: what is
// asked, what is chosen, and the message of every failure.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/settings/program_settings_store.h"
#include "core/online/updater_release.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

using test::release_json;



// Builds a release body holding both languages, each text between its own start and end markers.
// The line breaks put next to the markers do not show up in the expected bodies: with "en",
// notes("Fixes", "Corrections") has to come out as just "Fixes".
std::string notes(const std::string& english, const std::string& french) {
    return "<!-- TOVRELLE-RELEASE-NOTES:en:start -->\n" + english + "\n<!-- TOVRELLE-RELEASE-NOTES:en:end -->\n" +
           "<!-- TOVRELLE-RELEASE-NOTES:fr:start -->\n" + french + "\n<!-- TOVRELLE-RELEASE-NOTES:fr:end -->";
}

class ReleaseLookup : public ::testing::Test {
protected:
    // Registers a GET route that answers with the payload and records what the client sent. The
    // JSON is dumped once, at registration, into the handler's own string, so the caller's
    // temporary may go away before a request arrives.
    void serve_json(const std::string& path, const Json& payload) {
        server_.routes().Get(path, [this, text = payload.dump()](const httplib::Request& request,
                                                                 httplib::Response& response) {
            {
                // The handler runs while the test's thread is blocked in the lookup, so these
                // fields are shared between threads. Each request overwrites them: they describe
                // the latest one only.
                std::lock_guard lock(mutex_);
                user_agent_ = request.get_header_value("User-Agent");
                accept_ = request.get_header_value("Accept");
                // Counts the parsed query parameters, so 0 means the address was asked without
                // any.
                query_ = request.params.size();
            }
            response.set_content(text, "application/json");
        });
    }

    test::LocalServer server_;
    std::mutex mutex_;
    std::string user_agent_;
    std::string accept_;
    size_t query_ = 0;
};

TEST_F(ReleaseLookup, AsksWithGitHubsHeadersAndCombinesTheNotesOfEveryNewerVersion) {
    // The running version is 1.20.0-rc1: 1.20.0 and 1.21.0 are newer.
    serve_json("/repos/o/r/releases",
               Json::array({release_json("v1.20.0", notes("Fixes", "Corrections")),
                            release_json("1.21.0", notes("Faster", "Plus rapide")),
                            release_json("1.22.0-beta1", notes("Beta", "Bêta"), /*prerelease=*/true),
                            release_json("1.19.0", notes("Old", "Ancien"))}));
    // The server lists 1.20.0 before 1.21.0, yet 1.21.0 must be chosen and come first in the body,
    // so the order comes from the versions and not from the list. Passing false leaves out
    // 1.22.0-beta1, and the "v" of the tag "v1.20.0" must not reach its heading.
    const ReleaseInfo info = fetch_latest_release(10, "en", false, server_.url("/repos/o/r/releases"));
    EXPECT_EQ(info.version, "1.21.0");
    EXPECT_EQ(info.body,
              "# Version 1.21.0\nPublished: 2025-03-14 09:26 UTC\n\nFaster\n\n"
              "# Version 1.20.0\nPublished: 2025-03-14 09:26 UTC\n\nFixes");
    EXPECT_EQ(info.asset_name, "Tovrelle-Setup.exe");
    EXPECT_EQ(info.asset_digest, test::TEST_DIGEST);
    {
        // Read before the lookups below, which would overwrite the recorded values.
        std::lock_guard lock(mutex_);
        EXPECT_EQ(user_agent_, std::string("Tovrelle/") + APP_VERSION);
        EXPECT_EQ(accept_, "application/vnd.github+json");
        EXPECT_EQ(query_, 0u);
    }

    // Stays alive to the end of the test, so both remaining lookups run under it. The lookup above
    // has to come first, since it expects the English "Published:".
    test::FrenchInterface french;
    const ReleaseInfo in_french = fetch_latest_release(10, "fr", false, server_.url("/repos/o/r/releases"));
    EXPECT_EQ(in_french.body,
              "# Version 1.21.0\nPubliée : 2025-03-14 09:26 UTC\n\nPlus rapide\n\n"
              "# Version 1.20.0\nPubliée : 2025-03-14 09:26 UTC\n\nCorrections");

    // With prereleases allowed, 1.22.0-beta1 outranks 1.21.0. Only the first line of the body is
    // compared, cut at the first line break.
    const ReleaseInfo with_betas = fetch_latest_release(10, "fr", true, server_.url("/repos/o/r/releases"));
    EXPECT_EQ(with_betas.version, "1.22.0-beta1");
    EXPECT_EQ(with_betas.body.substr(0, with_betas.body.find('\n')), "# Version 1.22.0-beta1");
}

TEST_F(ReleaseLookup, TheSettingsAddressIsUsedWhenSet) {
    Json stored = Json::object();
    EXPECT_EQ(releases_api_address(SettingsStore(stored)), APP_GITHUB_RELEASES_API);
    // The spaces around the address are deliberate: update_api_url() has to return it without
    // them.
    stored["update_api_url"] = " " + server_.url("/mirror") + " ";
    const SettingsStore settings(stored);
    EXPECT_EQ(settings.update_api_url(), server_.url("/mirror"));
    // "Nine" carries no language markers, and the lookup must still succeed with such notes.
    serve_json("/mirror", Json::array({release_json("9.0.0", "Nine")}));
    EXPECT_EQ(fetch_latest_release(10, "en", settings.include_prereleases(), releases_api_address(settings)).version,
              "9.0.0");
}

// Each route or address provokes one failure, and the table pairs it with the expected kind and
// the complete message.
TEST_F(ReleaseLookup, EveryFailureHasItsMessage) {
    server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        // The body is valid JSON, so the expected http_status shows that the status decides, not
        // the content. The server's own text does not appear in the expected message.
        response.status = 404;
        response.set_content("{\"message\":\"Not Found\"}", "application/json");
    });
    server_.routes().Get("/limited", [](const httplib::Request&, httplib::Response& response) {
        response.status = 403;
        response.set_content("{\"message\":\"API rate limit exceeded\"}", "application/json");
    });
    server_.routes().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        // Cut off in the middle of an object and sent with a success status, so that only the
        // parsing can fail.
        response.set_content("[{\"tag_name\": ", "application/json");
    });
    server_.routes().Get("/stalled", [this](const httplib::Request&, httplib::Response& response) {
        // The valid answer is set only once stall() returns, so the lookup has to give up while
        // still waiting in order to report timed_out.
        server_.stall();
        response.set_content("[]", "application/json");
    });
    Json no_asset = release_json("1.30.0", "x");
    // Replaces the assets with a single zip archive. The version, 1.30.0, is newer than the
    // running one, so the missing installer is what makes the lookup fail.
    no_asset["assets"] = Json::array({Json{{"name", "Tovrelle-Portable.zip"}, {"browser_download_url", "https://x"}}});
    serve_json("/no-asset", Json::array({no_asset}));
    serve_json("/empty-tag", Json::array({release_json("", "x")}));
    // The only release is a draft, although its version is newer. Nothing usable is left, which is
    // expected to give the same kind and message as broken JSON.
    serve_json("/drafts", Json::array({release_json("2.0.0", "x", /*prerelease=*/false, /*draft=*/true)}));
    // The message names where the server sent the check, not where it was asked.
    const std::string elsewhere = "http://0.0.0.0:" + std::to_string(server_.port()) + "/drafts";
    // The redirect leads to an existing route on the same port. Following it would end in the
    // invalid_response of /drafts, so refused_address proves that redirect targets are checked as
    // well as the first address.
    server_.routes().Get("/moved-away", [elsewhere](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(elsewhere);
    });

    using Kind = UpdateCheckError::Kind;
    struct Case {
        std::string url;
        Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {server_.url("/missing"), Kind::http_status, "GitHub update check failed with HTTP status 404."},
        {server_.url("/limited"), Kind::http_status, "GitHub update check failed with HTTP status 403."},
        {server_.url("/broken"), Kind::invalid_response, "GitHub returned an invalid update response."},
        {server_.url("/drafts"), Kind::invalid_response, "GitHub returned an invalid update response."},
        {server_.url("/no-asset"), Kind::no_asset, "No installer asset was found in the GitHub release."},
        {server_.url("/empty-tag"), Kind::no_version, "The GitHub release does not define a valid version tag."},
        {server_.url("/stalled"), Kind::timed_out, "The update check timed out."},
        {"http://127.0.0.1:" + std::to_string(test::closed_local_port()) + "/releases", Kind::no_connection,
         "Unable to contact GitHub to check for updates."},
        {"http://example.org/repos/o/r/releases", Kind::refused_address,
         "The update address http://example.org/repos/o/r/releases was refused: only https addresses, or http "
         "addresses on this computer, are used."},
        {server_.url("/moved-away"), Kind::refused_address,
         "The update address " + elsewhere +
             " was refused: only https addresses, or http addresses on this computer, are used."},
        {"file:///etc/passwd", Kind::refused_address,
         "The update address file:///etc/passwd was refused: only https addresses, or http addresses on this "
         "computer, are used."},
    };
    for (const auto& c : cases) {
        // Adds the address to any failure reported in this round, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.url);
        try {
            fetch_latest_release(1, "en", false, c.url);
            // Reached only when the lookup returns normally. It records a failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const UpdateCheckError& error) {
            EXPECT_EQ(error.check_kind(), c.kind);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST_F(ReleaseLookup, FailureMessagesAreTranslated) {
    server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        // No body is set here: the status alone must be enough to produce the message.
        response.status = 404;
    });
    // Must exist before the lookup, so that the error is raised while French is in force.
    test::FrenchInterface french;
    try {
        fetch_latest_release(1, "fr", false, server_.url("/missing"));
        ADD_FAILURE() << "no error";
    } catch (const UpdateCheckError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "La vérification des mises à jour sur GitHub a échoué avec le statut HTTP 404.");
    }
}

}  // namespace
}  // namespace tovrelle
