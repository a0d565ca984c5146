// The update check and the installer download on their own workers: each
// tells its outcome once, a cancelled download leaves nothing behind, and
// destroying a job in the middle of a download stops and joins it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/online/update_jobs.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

// Waits for the one outcome a job sends from its worker.
template <typename Outcome>
class OutcomeBox {
public:
    // Counts each call, so an outcome sent twice shows up in count() even though the later one
    // replaces the earlier.
    void put(Outcome outcome) {
        std::lock_guard lock(mutex_);
        ++count_;
        outcome_ = std::move(outcome);
        cv_.notify_all();
    }
    // The predicate covers an outcome that arrived before the wait began. The result is a copy and
    // the count stays as it is, so a test may call this before or after count().
    Outcome take() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return count_ > 0; });
        return outcome_;
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
    Outcome outcome_;
};

// The digest is well formed but made up. That is enough to get past the refusal of a release
// without one, and the downloads that use it are stopped before their content could be compared.
ReleaseInfo release_at(const test::LocalServer& server, const std::string& path) {
    ReleaseInfo info;
    info.tag_name = info.version = "1.21.0";
    info.html_url = "https://github.com/o/r/releases/tag/1.21.0";
    info.asset_name = "Tovrelle-Setup.exe";
    info.asset_url = server.url(path);
    info.asset_digest = "sha256:" + std::string(64, 'a');
    return info;
}

class UpdateJobs : public ::testing::Test {
protected:
    UpdateJobs() {
        // A first chunk, then nothing until the test is over.
        server_.routes().Get("/stalls", [this](const httplib::Request&, httplib::Response& response) {
            // Announces 1000000 bytes and sends 1000, so the download cannot finish by itself. The
            // first call has offset 0 and writes the chunk; the next one stands still and then
            // returns false, which ends the response.
            response.set_content_provider(1000000, "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                  sink.write(std::string(1000, 'x').data(), 1000);
                                                  return true;
                                              }
                                              // Holds a server thread until LocalServer's
                                              // destructor releases it, which it does before
                                              // stopping the server and joining its thread.
                                              server_.stall();
                                              return false;
                                          });
        });
        server_.routes().Get("/stalled", [this](const httplib::Request&, httplib::Response& response) {
            server_.stall();
            response.set_content("[]", "application/json");
        });
        // An entry without a digest is enough for the check; the digest matters when downloading.
        server_.routes().Get("/releases", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"([{"tag_name": "v9.0.0", "assets": [{"name": "Tovrelle-Setup.exe",
                "browser_download_url": "https://example.org/setup.exe"}]}])",
                                 "application/json");
        });
    }

    // Declared before the server, so LOCALAPPDATA points at the fresh folder before a test runs
    // and the folder outlasts the server.
    test::LocalDataFolder data_;
    test::LocalServer server_;
};

TEST_F(UpdateJobs, ACancelledDownloadSaysSoAndLeavesNoFile) {
    OutcomeBox<InstallerDownloadOutcome> done;
    // Set from the job's progress callback while the test thread spins on it, hence the atomic.
    std::atomic<bool> first_chunk{false};
    InstallerDownloadJob job(
        release_at(server_, "/stalls"), [&](std::uint64_t received, std::uint64_t) { if (received) first_chunk = true; },
        [&](InstallerDownloadOutcome outcome) { done.put(std::move(outcome)); }, 30);
    job.start();
    while (!first_chunk) std::this_thread::yield();
    // Comes after the first bytes have been received, so the cancellation hits a download in
    // progress and not one that has yet to start.
    job.cancel();
    const InstallerDownloadOutcome outcome = done.take();
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.kind, UpdateDownloadError::Kind::cancelled);
    EXPECT_EQ(outcome.message, "The update download was cancelled.");
    EXPECT_TRUE(data_.download_names().empty());
    EXPECT_EQ(done.count(), 1);
}

TEST_F(UpdateJobs, DestroyingADownloadingJobStopsAndJoinsIt) {
    OutcomeBox<InstallerDownloadOutcome> done;
    std::atomic<bool> first_chunk{false};
    {
        // The inner block ends the job's life early. The box and the flag live outside it because
        // the callbacks still use them while the destructor stops the worker.
        InstallerDownloadJob job(
            release_at(server_, "/stalls"),
            [&](std::uint64_t received, std::uint64_t) { if (received) first_chunk = true; },
            [&](InstallerDownloadOutcome outcome) { done.put(std::move(outcome)); }, 30);
        job.start();
        while (!first_chunk) std::this_thread::yield();
    }
    // Read without waiting: the destructor has joined the worker, so the outcome must already be
    // there, exactly once.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(done.take().kind, UpdateDownloadError::Kind::cancelled);
    EXPECT_TRUE(data_.download_names().empty());
}

TEST_F(UpdateJobs, AReleaseWithoutDigestIsRefusedWithTheEnginesKind) {
    OutcomeBox<InstallerDownloadOutcome> done;
    ReleaseInfo release = release_at(server_, "/stalls");
    // The address would stall, so an outcome that arrives at all shows that the refusal came
    // before the transfer.
    release.asset_digest.clear();
    InstallerDownloadJob job(release, {}, [&](InstallerDownloadOutcome outcome) { done.put(std::move(outcome)); });
    job.start();
    EXPECT_EQ(done.take().kind, UpdateDownloadError::Kind::unverifiable);
}

TEST_F(UpdateJobs, ACheckGivesTheReleaseOrTheLookupsMessage) {
    OutcomeBox<UpdateCheckResult> found;
    UpdateCheckJob good({"en", false, server_.url("/releases")}, [&](UpdateCheckResult r) { found.put(std::move(r)); });
    good.start();
    const UpdateCheckResult result = found.take();
    ASSERT_TRUE(result.release);
    // The tag v9.0.0 loses its leading v in the version.
    EXPECT_EQ(result.release->version, "9.0.0");
    EXPECT_TRUE(result.message.empty());

    OutcomeBox<UpdateCheckResult> failed;
    // Nothing listens on this port, so the connection is refused instead of running into a
    // time-out.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::closed_local_port()) + "/releases";
    UpdateCheckJob bad({"en", false, nowhere}, [&](UpdateCheckResult r) { failed.put(std::move(r)); });
    bad.start();
    const UpdateCheckResult failure = failed.take();
    EXPECT_FALSE(failure.release);
    EXPECT_EQ(failure.message, "Unable to contact GitHub to check for updates.");
}

TEST_F(UpdateJobs, DestroyingACheckEndsTheLookupInsteadOfWaitingForTheServer) {
    OutcomeBox<UpdateCheckResult> done;
    std::atomic<bool> asked{false};
    // Tells the test that the request has reached the server. Unhandled passes it on to the normal
    // route, which then stalls.
    server_.routes().set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
        asked = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    {
        // A time-out far beyond the test's life: only the cancellation can end it.
        UpdateCheckJob job({"en", false, server_.url("/stalled"), 3600},
                           [&](UpdateCheckResult r) { done.put(std::move(r)); });
        job.start();
        while (!asked) std::this_thread::yield();
    }
    // As with the download, the destructor has to wait for the worker, so the one outcome is in by
    // now.
    EXPECT_EQ(done.count(), 1);
    const UpdateCheckResult result = done.take();
    EXPECT_FALSE(result.release);
    // A cancelled lookup still has to explain itself; its exact wording is left open here.
    EXPECT_FALSE(result.message.empty());
}

}  // namespace
}  // namespace tovrelle
