// The installer download against a local server, the state file, the
// start-up clean-up and the hand-over's refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/utf8_path.h"
#include "core/online/updater_download.h"
#include "platform/crypto.h"
#include "online_test_support.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

// Gives the bare hex digits, the form in which DownloadResult::sha256 is compared. good_digest()
// adds the "sha256:" prefix that a release record carries.
std::string sha256_hex(const std::string& bytes) {
    platform::Sha256 digest;
    digest.update(bytes);
    return digest.hex();
}

// Several chunks' worth of bytes that differ from one position to the next.
std::string installer_bytes() {
    // At 700000 bytes the body is far larger than one read, so progress is reported several times
    // and a cut can fall in the middle.
    std::string bytes(700000, '\0');
    // Without the i / 251 term the pattern would repeat every 256 bytes, and a block written in
    // the wrong place could go unnoticed. With it, byte 0 is 0 while byte 256 is 1 (256 * 7919
    // leaves 0 in the low byte, and 256 / 251 adds 1).
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919u + i / 251u) & 0xff);
    return bytes;
}

// The two lists grow together, one entry for each progress call, so entries with the same index
// belong to the same call.
struct Progress {
    std::vector<std::uint64_t> received;
    std::vector<std::uint64_t> totals;
};

// Each route of the local server behaves in one particular way, and a test picks one by the path
// it passes to release_at(). Downloads land in the folder that data_ provides, where the tests
// then look for what was kept or left behind.
class InstallerDownload : public ::testing::Test {
protected:
    InstallerDownload() : bytes_(installer_bytes()) {
        // Handlers run on server threads, hence the lock. They hold a copy of this lambda because
        // the constructor's local variable is gone by the time a request comes in.
        auto count = [this] {
            std::lock_guard lock(mutex_);
            ++requests_;
        };
        // set_content() knows the whole body, so the answer carries its length and the client can
        // report a total.
        server_.routes().Get("/sized", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            response.set_content(bytes_, "application/octet-stream");
        });
        server_.routes().Get("/unsized", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            // A chunked answer has no Content-Length. httplib calls the provider again and again
            // with the offset reached so far: seven pieces of 100000 bytes, then a call at offset
            // 700000, where done() ends the body properly.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= bytes_.size()) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      const size_t n = std::min<size_t>(100000, bytes_.size() - offset);
                                                      sink.write(bytes_.data() + offset, n);
                                                      return true;
                                                  });
        });
        // Announces the whole size, sends half, then hangs up.
        server_.routes().Get("/short", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            response.set_content_provider(bytes_.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The first call sends 350000 of the 700000
                                              // announced bytes. The next one comes with offset
                                              // 350000 and returns false, which makes httplib drop
                                              // the connection before the announced length is
                                              // reached.
                                              if (offset >= bytes_.size() / 2) return false;
                                              sink.write(bytes_.data() + offset, bytes_.size() / 2 - offset);
                                              return true;
                                          });
        });
        // Sends a first part, then stands still.
        server_.routes().Get("/stalls", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            response.set_content_provider(bytes_.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The first 1000 bytes let the client start its
                                              // partial file and report progress before the
                                              // silence begins, so time-out and cancellation are
                                              // tested in the middle of a download.
                                              if (offset == 0) {
                                                  sink.write(bytes_.data(), 1000);
                                                  return true;
                                              }
                                              server_.stall();
                                              return false;
                                          });
        });
        server_.routes().Get("/moved", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            // Followed, this costs two counted requests: one here and one at "/sized".
            response.set_redirect(server_.url("/sized"));
        });
        server_.routes().Get("/moved-away", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            // 0.0.0.0 reaches this computer's listeners, yet is not an
            // allowed host: the redirect must be refused all the same.
            response.set_redirect("http://0.0.0.0:" + std::to_string(server_.port()) + "/sized");
        });
        server_.routes().Get("/to-ftp", [this, count](const httplib::Request&, httplib::Response& response) {
            count();
            // Host and port are those of this server, so the scheme alone gives a reason to refuse
            // the redirect.
            response.set_redirect("ftp://127.0.0.1:" + std::to_string(server_.port()) + "/sized");
        });
        server_.routes().Get("/gone", [count](const httplib::Request&, httplib::Response& response) {
            count();
            response.status = 404;
        });
    }

    // The asset size is left unset, so releases made here carry no size from the release list. The
    // test that needs one builds its release through parse_release_info() instead.
    ReleaseInfo release_at(const std::string& path, const std::string& digest) const {
        ReleaseInfo info;
        info.tag_name = "v1.21.0";
        info.version = "1.21.0";
        info.html_url = "https://github.com/o/r/releases/tag/v1.21.0";
        info.asset_name = "Tovrelle-Setup.exe";
        info.asset_url = server_.url(path);
        info.asset_digest = digest;
        return info;
    }
    std::string good_digest() const { return "sha256:" + sha256_hex(bytes_); }

    DownloadResult download(const ReleaseInfo& info, Progress* progress = nullptr, int timeout = 10,
                            const std::atomic<bool>* cancel = nullptr) {
        return download_release_installer(
            info,
            [progress](std::uint64_t received, std::uint64_t total) {
                // A callback is passed even when the test wants no progress; it then simply does
                // nothing.
                if (!progress) return;
                progress->received.push_back(received);
                progress->totals.push_back(total);
            },
            timeout, cancel);
    }

    // Runs a download expected to fail and checks that it left nothing.
    void expect_failure(const ReleaseInfo& info, UpdateDownloadError::Kind kind, const std::string& message,
                        int timeout = 10, const std::atomic<bool>* cancel = nullptr) {
        // Any other exception type passes through and fails the test, and a download that succeeds
        // is reported by ADD_FAILURE. The message is compared whole because it is what the user
        // reads.
        try {
            download(info, nullptr, timeout, cancel);
            ADD_FAILURE() << "no error";
        } catch (const UpdateDownloadError& error) {
            EXPECT_EQ(error.download_kind(), kind);
            EXPECT_EQ(std::string(error.what()), message);
        }
        // An empty list means that neither the installer nor its ".part" file is left, whatever
        // the point at which the download failed.
        EXPECT_EQ(data_.download_names(), std::vector<std::string>{});
    }

    size_t requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Declared first, so it exists before the server and is destroyed after it: the handlers read
    // it directly. Being const, it needs no lock.
    const std::string bytes_;
    test::LocalDataFolder data_;
    test::LocalServer server_;
    std::mutex mutex_;
    size_t requests_ = 0;
};

TEST_F(InstallerDownload, WithAnnouncedSizeReportsProgressAndIsVerified) {
    Progress progress;
    // A partial file left by an earlier run goes first.
    test::write_text(data_.downloads() / "Tovrelle-Setup.exe.part", "old");
    const DownloadResult result = download(release_at("/sized", good_digest()), &progress);
    EXPECT_EQ(result.installer_path, data_.downloads() / "Tovrelle-Setup.exe");
    EXPECT_TRUE(result.digest_verified);
    // Both sides are bare hex digits, without the "sha256:" prefix that the release's digest has.
    EXPECT_EQ(result.sha256, sha256_hex(bytes_));
    EXPECT_EQ(test::read_text(result.installer_path), bytes_);
    EXPECT_EQ(data_.download_names(), std::vector<std::string>{"Tovrelle-Setup.exe"});
    ASSERT_GE(progress.received.size(), 3u);  // 700 kB comes in several chunks
    // The last call reports the full size, so a progress display reaches its end, and the amounts
    // never go down on the way.
    EXPECT_EQ(progress.received.back(), bytes_.size());
    EXPECT_TRUE(std::is_sorted(progress.received.begin(), progress.received.end()));
    for (auto total : progress.totals) EXPECT_EQ(total, bytes_.size());
}

TEST_F(InstallerDownload, WithoutAnnouncedSizeReportsATotalOfZeroAndSkipsTheSizeCheck) {
    Progress progress;
    const DownloadResult result = download(release_at("/unsized", good_digest()), &progress);
    EXPECT_TRUE(result.digest_verified);
    EXPECT_EQ(test::read_text(result.installer_path), bytes_);
    ASSERT_FALSE(progress.received.empty());
    EXPECT_EQ(progress.received.back(), bytes_.size());
    // A total of 0 means that the size is unknown. A progress callback has to check for it before
    // working out a percentage.
    for (auto total : progress.totals) EXPECT_EQ(total, 0u);
}

TEST_F(InstallerDownload, ABodyWithoutLengthMayNotOutgrowTheSizeTheReleaseListAnnounces) {
    // Sends the installer, then goes on sending (chunked, no length), as a
    // server that would fill the disk.
    std::atomic<size_t> sent{0};
    server_.routes().Get("/endless", [this, &sent](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [this, &sent](size_t offset, httplib::DataSink& sink) {
                                                  // The route ends by itself after 40 * 700000 =
                                                  // 28000000 bytes, so the test finishes even if the
                                                  // client fails to stop the download.
                                                  if (offset >= 40 * bytes_.size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  const std::string& block = bytes_;
                                                  // Each call sends one whole installer. The first
                                                  // block is exactly the announced 700000 bytes, and
                                                  // everything from the second one on is too much.
                                                  sink.write(block.data(), block.size());
                                                  sent = offset + block.size();
                                                  return true;
                                              });
    });
    // Sends a third of it, without length, then ends as if complete.
    server_.routes().Get("/unsized-short", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [this](size_t offset, httplib::DataSink& sink) {
                                                  if (offset > 0) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  // Sends 233333 bytes, after which done() ends the
                                                  // body in good order, so the transfer itself looks
                                                  // complete. The digest would not match either, but
                                                  // the expected kind is "incomplete": the size is
                                                  // judged first.
                                                  sink.write(bytes_.data(), bytes_.size() / 3);
                                                  return true;
                                              });
    });
    // The size comes from the release list, as GitHub publishes it.
    const auto listed_at = [this](const std::string& path) {
        Json release = test::release_json("v1.21.0");
        // Replaces the assets of the sample release with a single one whose size is the true
        // length. Going through the parser also checks that "size" ends up in asset_size.
        release["assets"] = Json::array({Json{{"name", "Tovrelle-Setup.exe"},
                                              {"browser_download_url", server_.url(path)},
                                              {"size", bytes_.size()},
                                              {"digest", good_digest()}}});
        const ReleaseInfo info = parse_release_info(Json::array({release}));
        EXPECT_EQ(info.asset_size, bytes_.size());
        return info;
    };
    using Kind = UpdateDownloadError::Kind;
    // This download is written out instead of using expect_failure(), because the progress it made
    // is examined afterwards.
    Progress progress;
    try {
        download(listed_at("/endless"), &progress);
        ADD_FAILURE() << "no error";
    } catch (const UpdateDownloadError& error) {
        EXPECT_EQ(error.download_kind(), Kind::too_large);
        EXPECT_EQ(std::string(error.what()),
                  "The installer download was larger than the release announced, so it was stopped and not kept.");
    }
    EXPECT_EQ(data_.download_names(), std::vector<std::string>{});
    // Never a byte beyond the announced size was written or counted.
    ASSERT_FALSE(progress.received.empty());
    EXPECT_LE(progress.received.back(), bytes_.size());

    expect_failure(listed_at("/unsized-short"), Kind::incomplete,
                   "The installer download was incomplete. Please try again.");
    // The whole installer without length is what the list announced: accepted.
    const DownloadResult result = download(listed_at("/unsized"));
    EXPECT_EQ(test::read_text(result.installer_path), bytes_);

    // From here to the end of the test the messages are in French, so the comparisons with English
    // text have to come before this line.
    test::FrenchInterface french;
    try {
        download(listed_at("/endless"));
        ADD_FAILURE() << "no error";
    } catch (const UpdateDownloadError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Le téléchargement de l'installateur dépasse la taille annoncée par la publication : il a été "
                  "arrêté et rien n'a été gardé.");
    }
    EXPECT_EQ(data_.download_names(), std::vector<std::string>{});
}

TEST_F(InstallerDownload, RedirectsOnThisComputerAreFollowed) {
    const DownloadResult result = download(release_at("/moved", good_digest()));
    // The digest belongs to the bytes at the end of the redirect, not to the answer that sent the
    // client there.
    EXPECT_EQ(test::read_text(result.installer_path), bytes_);
}

TEST_F(InstallerDownload, AnInstallerWithoutAPublishedSha256IsRefusedBeforeAnyByteIsFetched) {
    const std::string message =
        "This update cannot be verified because no SHA-256 digest was published for the installer. Open the "
        "release page to download it yourself.";
    // Three ways of having no usable digest: none at all, one of another algorithm in its proper
    // length, and the right prefix followed by something that is not a digest.
    for (const std::string& digest : {std::string(), "sha512:" + std::string(128, 'a'), std::string("sha256:xyz")}) {
        SCOPED_TRACE(digest);
        expect_failure(release_at("/sized", digest), UpdateDownloadError::Kind::unverifiable, message);
    }
    // The route counts every request it gets, so zero shows that the refusal comes before the
    // connection and not after a download.
    EXPECT_EQ(requests(), 0u);
}

TEST_F(InstallerDownload, EveryFailureSaysWhyAndLeavesNoInstallerNorPartialFile) {
    using Kind = UpdateDownloadError::Kind;
    // It has the right form, 64 hex digits, so it is not refused as unverifiable. It fails later,
    // when it is compared with the digest of the downloaded bytes.
    const std::string wrong_digest = "sha256:" + std::string(64, '0');
    // A stale installer of an earlier download must not survive a failed one.
    test::write_text(data_.downloads() / "Tovrelle-Setup.exe", "stale");
    expect_failure(release_at("/sized", wrong_digest), Kind::integrity,
                   "The installer failed its integrity check and was not installed.");
    expect_failure(release_at("/short", good_digest()), Kind::incomplete,
                   "The installer download was incomplete. Please try again.");
    expect_failure(release_at("/gone", good_digest()), Kind::http_status,
                   "The installer download failed with HTTP status 404.");
    // The shorter time-out of 1 keeps the test quick, since this route falls silent after its
    // first 1000 bytes.
    expect_failure(release_at("/stalls", good_digest()), Kind::timed_out, "The installer download timed out.", 1);

    ReleaseInfo refused = release_at("/sized", good_digest());
    // Nothing listens on this port. The address itself is allowed, being on this computer, so the
    // failure is a missing connection and not a refused address.
    refused.asset_url = "http://127.0.0.1:" + std::to_string(test::closed_local_port()) + "/setup";
    expect_failure(refused, Kind::no_connection, "Unable to download the installer from GitHub.");

    // Each names the address refused: for a redirect, where the server sent the download.
    const auto address_refused = [](const std::string& address) {
        return "The installer address " + address +
               " was refused: only https addresses, or http addresses on this computer, are used.";
    };
    // Plain http to another host is refused for the address alone. This one is given directly in
    // the release, while the next two arrive through a redirect.
    refused.asset_url = "http://example.org/Tovrelle-Setup.exe";
    expect_failure(refused, Kind::refused_address, address_refused("http://example.org/Tovrelle-Setup.exe"));
    const std::string port = std::to_string(server_.port());
    // The two redirect routes add one request each, so the count must grow by exactly 2. Had the
    // http redirect been followed, "/sized" would have counted a third.
    const size_t requests_before = requests();
    expect_failure(release_at("/moved-away", good_digest()), Kind::refused_address,
                   address_refused("http://0.0.0.0:" + port + "/sized"));
    expect_failure(release_at("/to-ftp", good_digest()), Kind::refused_address,
                   address_refused("ftp://127.0.0.1:" + port + "/sized"));
    // Nothing was asked of the refused addresses, though one of them is this very server.
    EXPECT_EQ(requests(), requests_before + 2);

    ReleaseInfo elsewhere = release_at("/sized", good_digest());
    // Such a name would put the file outside the downloads folder. The release is refused as a
    // whole; the name is not cut down to its last part.
    elsewhere.asset_name = "../Tovrelle-Setup.exe";
    expect_failure(elsewhere, Kind::invalid_release, "Invalid update information.");
    elsewhere.asset_url = "";
    // The name is made valid again so that the empty address is the one thing wrong with the
    // release.
    elsewhere.asset_name = "Tovrelle-Setup.exe";
    expect_failure(elsewhere, Kind::invalid_release, "Invalid update information.");
}

TEST_F(InstallerDownload, CancellingAStalledDownloadStopsItAndDeletesThePartialFile) {
    std::atomic<bool> cancel{false};
    bool partial_seen = false;
    try {
        // Called directly, not through download(), because this progress callback has to act: it
        // looks for the partial file and sets the cancel flag.
        download_release_installer(
            release_at("/stalls", good_digest()),
            [&](std::uint64_t, std::uint64_t) {
                partial_seen = fs::exists(data_.downloads() / "Tovrelle-Setup.exe.part");
                // Set after the first bytes have come in. The server then sends nothing more, so
                // the flag has to be noticed while the client is waiting, not when the next block
                // arrives.
                cancel = true;
            },
            30, &cancel);
        ADD_FAILURE() << "no error";
    } catch (const UpdateDownloadError& error) {
        EXPECT_EQ(error.download_kind(), UpdateDownloadError::Kind::cancelled);
        EXPECT_EQ(std::string(error.what()), "The update download was cancelled.");
    }
    // Without this, the empty folder checked below could just mean that no partial file had ever
    // been written.
    EXPECT_TRUE(partial_seen);
    EXPECT_EQ(data_.download_names(), std::vector<std::string>{});
}

TEST_F(InstallerDownload, AVerifiedDownloadIsRecordedAndTheNextStartDeletesIt) {
    const DownloadResult result = download(release_at("/sized", good_digest()));
#ifndef _WIN32  // on Windows the hand-over would start these bytes as the installer
    // Handing over fails here (no installer runs on this system): the record goes again.
    try {
        // The digest was verified, so the hand-over gets past that refusal and fails at starting
        // the program. It must then take back the state it recorded, or the next start would find
        // a record of an update that never began.
        hand_over_installer(result, "v1.21.0");
        ADD_FAILURE() << "no error";
    } catch (const UpdaterError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to start the update installer.");
    }
    EXPECT_FALSE(fs::exists(data_.state_file()));
#endif

    // Recorded again by hand, because the failed hand-over has just removed its own record.
    save_updater_state(result.installer_path, "v1.21.0");
    test::write_text(data_.downloads() / "Tovrelle-Setup.exe.part", "partial");
    const auto removed = cleanup_update_artifacts();
    // The vectors are compared in order: the recorded installer comes first, then the partial file
    // found in the folder.
    EXPECT_EQ(removed, (std::vector<fs::path>{result.installer_path, data_.downloads() / "Tovrelle-Setup.exe.part"}));
    EXPECT_EQ(data_.download_names(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(data_.state_file()));
}

TEST(HandOver, AnUnverifiedInstallerIsNeverStarted) {
    test::LocalDataFolder data;
    // The path is the one field set, so the result does not claim that its digest was verified.
    DownloadResult unverified;
    unverified.installer_path = data.downloads() / "Tovrelle-Setup.exe";
    try {
        hand_over_installer(unverified, "1.21.0");
        ADD_FAILURE() << "no error";
    } catch (const UpdateDownloadError& error) {
        EXPECT_EQ(error.download_kind(), UpdateDownloadError::Kind::unverifiable);
    }
    // The refusal comes before anything is recorded, so the next start has nothing to clean up.
    EXPECT_FALSE(fs::exists(data.state_file()));
}

TEST(UpdaterState, SavedInFourBlankJsonWithEscapesReadBackAndCleared) {
    test::LocalDataFolder data;
    // A missing file is not an error: it reads as an empty object, like the unusable files at the
    // end of this test.
    EXPECT_EQ(load_updater_state(), Json::object());
    const fs::path installer = data.downloads() / utf8_to_path("Tovrelle-Setup-été.exe");
    // The version is stored without the surrounding blanks and the leading v, so " v1.21.0 "
    // becomes "1.21.0". The call returns the object it has written, which is compared with the
    // loaded one below.
    const Json written = save_updater_state(installer, " v1.21.0 ");
    // JSON doubles the backslashes of a Windows path.
    std::string escaped_path;
    // Builds the expected text by hand so that the test does not depend on the JSON writer it
    // checks. Each backslash is doubled here; on systems whose paths use forward slashes the loop
    // copies the path as it is.
    for (const char c : path_to_utf8(data.downloads() / "Tovrelle-Setup-"))
        escaped_path += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The letter é must be written as an escape, which keeps the file plain ASCII. Reading it back
    // gives the real path again, as the comparison with path_to_utf8(installer) shows.
    escaped_path += "\\u00e9t\\u00e9.exe";
    // The whole file is compared, so the order of the keys, the indent of four blanks and the
    // missing newline at the end are all fixed.
    EXPECT_EQ(test::read_text(data.state_file()),
              "{\n    \"downloaded_installer_path\": \"" + escaped_path +
                  "\",\n    \"downloaded_version\": \"1.21.0\",\n    \"cleanup_pending\": true\n}");
    EXPECT_EQ(load_updater_state(), written);
    EXPECT_EQ(written["downloaded_installer_path"], path_to_utf8(installer));

    save_updater_state(installer, "1.21.0", false);
    EXPECT_EQ(load_updater_state()["cleanup_pending"], false);
    clear_updater_state();
    EXPECT_FALSE(fs::exists(data.state_file()));
    clear_updater_state();  // nothing there: no error

    // A list and a text are valid JSON but not an object, and the second sample is not JSON at
    // all. All three read as an empty object, so a damaged file does not stop the caller.
    for (const std::string& text : {std::string("[1, 2]"), std::string("{broken"), std::string("\"text\"")}) {
        test::write_text(data.state_file(), text);
        EXPECT_EQ(load_updater_state(), Json::object()) << text;
    }
}

TEST(UpdateCleanup, NothingThereRemovesNothingAndCreatesNothing) {
    test::LocalDataFolder data;
    EXPECT_EQ(cleanup_update_artifacts(), std::vector<fs::path>{});
    // Looking for leftovers must not create the application's folder as a side effect.
    EXPECT_TRUE(fs::is_empty(data.root()));
}

TEST(UpdateCleanup, AnInstallerAlreadyGoneCountsAsCleanedAndTheStateGoes) {
    test::LocalDataFolder data;
    const fs::path installer = data.downloads() / "Tovrelle-Setup.exe";
    // Only the record is written; the installer file itself is never created. It is still listed
    // as cleaned, because the aim, that it be gone, is met.
    save_updater_state(installer, "1.21.0");
    EXPECT_EQ(cleanup_update_artifacts(), std::vector<fs::path>{installer});
    EXPECT_FALSE(fs::exists(data.state_file()));
}

TEST(UpdateCleanup, AnInstallerThatCannotBeDeletedStaysPendingForTheNextStart) {
    test::LocalDataFolder data;
    // Tests run as root, which permissions do not stop: a folder with content
    // in the installer's place cannot be deleted as a file.
    const fs::path installer = data.downloads() / "Tovrelle-Setup.exe";
    test::write_text(installer / "locked", "x");
    test::write_text(data.downloads() / "other.exe.part", "partial");
    save_updater_state(installer, "1.21.0");
    // One file that cannot be deleted does not stop the rest: the partial file goes and is listed,
    // while the installer is left out of the list.
    EXPECT_EQ(cleanup_update_artifacts(), std::vector<fs::path>{data.downloads() / "other.exe.part"});
    const Json state = load_updater_state();
    // The record must survive with all its fields, since it is what makes the next start try
    // again.
    EXPECT_EQ(state["downloaded_installer_path"], installer.string());
    EXPECT_EQ(state["downloaded_version"], "1.21.0");
    EXPECT_EQ(state["cleanup_pending"], true);

    fs::remove_all(installer);
    // The second run finds the recorded path empty, counts it as cleaned and drops the record, so
    // the retries come to an end.
    EXPECT_EQ(cleanup_update_artifacts(), std::vector<fs::path>{installer});
    EXPECT_FALSE(fs::exists(data.state_file()));
}

TEST(UpdateCleanup, AStrayInstallerGoesAndAFileOutsideTheDownloadsFolderIsNeverTouched) {
    test::LocalDataFolder data;
    const fs::path outside = data.root() / "Documents" / "report.odt";
    test::write_text(outside, "keep me");
    test::write_text(data.downloads() / "Tovrelle-Setup.exe", "stray");
    // The record points to a user's document. The clean-up must not follow it out of the downloads
    // folder, but it still drops the record, so the same path is not looked at again at the next
    // start.
    save_updater_state(outside, "1.21.0");
    // This file is named by no record. It goes because it lies in the downloads folder under the
    // installer's name.
    EXPECT_EQ(cleanup_update_artifacts(), std::vector<fs::path>{data.downloads() / "Tovrelle-Setup.exe"});
    EXPECT_EQ(test::read_text(outside), "keep me");
    EXPECT_FALSE(fs::exists(data.state_file()));
}

TEST(UpdateFolders, UnderLocalAppDataElseTheCacheFolder) {
    {
        // In a block of its own, so that this folder is done with before the cache folder below is
        // tried.
        test::LocalDataFolder data;
        EXPECT_EQ(get_update_root(), data.root() / "Tovrelle");
        EXPECT_EQ(get_downloads_dir(), data.root() / "Tovrelle" / "updates");
        EXPECT_EQ(get_updater_state_path(), data.root() / "Tovrelle" / "updater-state.json");
    }
#ifndef _WIN32  // Windows always has a local application data folder
    testing::TempFolder cache("tovrelle-cache");
    testing::ScopedEnvironment environment;
    // The local application data folder comes first, so it has to be unset before XDG_CACHE_HOME
    // can decide.
    environment.unset("LOCALAPPDATA");
    environment.set("XDG_CACHE_HOME", path_to_utf8(cache.path()));
    EXPECT_EQ(get_update_root(), cache.path() / "Tovrelle");
#endif
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// A stand-in browser opener first on the search path records what it was
// asked to open.
// The stand-in is an xdg-open found through PATH; on Windows ShellExecute
// would hand the address to the real browser, so these stay POSIX-only.
#ifndef _WIN32
class StandInOpener {
public:
    StandInOpener() : bin_("tovrelle-opener") {
        const fs::path script = bin_.path() / "xdg-open";
        // The script writes to "opened.tmp" and then renames it, so a reader that sees
        // "opened.txt" finds the complete address. mv is called by its full path because PATH will
        // hold just this folder. The '%s' format keeps percent signs in the address as they are
        // and adds no newline.
        test::write_text(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (bin_.path() / "opened.tmp").string() +
                                     "\"\n/bin/mv \"" + (bin_.path() / "opened.tmp").string() + "\" \"" +
                                     record().string() + "\"\n");
        // Without the execute permission the search through PATH would not find a program to run.
        fs::permissions(script, fs::perms::owner_all);
        // PATH is replaced, not extended, so a real opener installed on the machine cannot be
        // picked up instead.
        environment_.set("PATH", path_to_utf8(bin_.path()));
    }

    fs::path record() const { return bin_.path() / "opened.txt"; }
    // What the opener received, once it has run (it runs without the caller waiting).
    std::string wait_for_opened() {
        // Looks every 10 milliseconds, up to 6000 times, which makes a limit of about one minute
        // for a slow machine.
        for (int i = 0; i < 6000 && !fs::exists(record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string text = test::read_text(record());
        // Removed so that the next call waits for a new record and does not read this one again.
        fs::remove(record());
        return text;
    }

private:
    testing::TempFolder bin_;
    testing::ScopedEnvironment environment_;
};

TEST(ReleasePageOpening, AWebAddressGoesToTheBrowserAndAnythingElseGivesTheProjectsPage) {
    StandInOpener opener;
    // The blanks around the address are dropped, and the returned text is the address that was
    // really opened, as the recorded argument confirms.
    EXPECT_EQ(open_release_page(" https://github.com/o/r/releases/tag/v2 "), "https://github.com/o/r/releases/tag/v2");
    EXPECT_EQ(opener.wait_for_opened(), "https://github.com/o/r/releases/tag/v2");
    // A path on the disk must not reach the opener, which could start the file. The project's
    // release page is opened and returned in its place.
    EXPECT_EQ(open_release_page("/home/user/Tovrelle-Setup.exe"), APP_GITHUB_RELEASES_PAGE);
    EXPECT_EQ(opener.wait_for_opened(), APP_GITHUB_RELEASES_PAGE);
}

TEST(ReleasePageOpening, NoWayToOpenItSaysSo) {
    testing::TempFolder empty("tovrelle-no-opener");
    // With an empty folder as the whole of PATH no opener can be found, whatever the machine has
    // installed.
    testing::ScopedEnvironment environment("PATH", path_to_utf8(empty.path()));
    try {
        // The address is a valid one, so the error can come only from the missing opener.
        open_release_page("https://github.com/o/r/releases");
        ADD_FAILURE() << "no error";
    } catch (const UpdaterError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to open the release page.");
    }
}
#endif

}  // namespace
}  // namespace tovrelle
