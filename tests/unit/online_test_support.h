#pragma once
// What the updater's tests share: a local HTTP server on 127.0.0.1 standing
// in for GitHub, the local data folder pointed at a throw-away folder, and
// the French catalogue of the source tree.
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "loopback_socket.h"
#include "scoped_environment.h"
#include "core/base/i18n.h"
#include "core/base/json.h"
#include "temp_folder.h"

namespace tovrelle::test {

class LocalServer {
public:
    LocalServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LocalServer() {
        release_stalls();
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    httplib::Server& routes() { return server_; }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // A handler calls this to stand still until the test is over, as a
    // server that stopped answering does.
    void stall() {
        std::unique_lock lock(mutex_);
        released_cv_.wait(lock, [this] { return released_; });
    }
    void release_stalls() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed.
inline const std::string TEST_DIGEST = "sha256:" + std::string(64, 'a');

// One entry of GitHub's list of releases, with the installer asset.
inline Json release_json(const std::string& tag, const std::string& body = "", bool prerelease = false,
                         bool draft = false) {
    return Json{{"tag_name", tag},
                {"draft", draft},
                {"prerelease", prerelease},
                {"html_url", "https://github.com/o/r/releases/tag/" + tag},
                {"published_at", "2025-03-14T09:26:53Z"},
                {"body", body},
                {"assets", Json::array({Json{{"name", "Tovrelle-Setup.exe"},
                                             {"browser_download_url", "https://example.invalid/" + tag},
                                             {"digest", TEST_DIGEST}}})}};
}

inline int closed_local_port() {
    const testing::SocketHandle handle = testing::open_loopback_socket();
    const int port = testing::local_port(handle);
    testing::close_socket(handle);
    return port;
}

// Points LOCALAPPDATA at a fresh folder for the life of the object.
class LocalDataFolder {
public:
    LocalDataFolder() : folder_("tovrelle-online"), environment_("LOCALAPPDATA", path_to_utf8(folder_.path())) {}
    LocalDataFolder(const LocalDataFolder&) = delete;
    LocalDataFolder& operator=(const LocalDataFolder&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path downloads() const { return folder_.path() / "Tovrelle" / "updates"; }
    std::filesystem::path state_file() const { return folder_.path() / "Tovrelle" / "updater-state.json"; }

    // Names in the downloads folder (none when it does not exist).
    std::vector<std::string> download_names() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(downloads(), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }

private:
    testing::TempFolder folder_;
    testing::ScopedEnvironment environment_;
};

// The program's French catalogue for the life of the object.
class FrenchInterface {
public:
    FrenchInterface() { install_language_from(TOVRELLE_SOURCE_DIR "/locales", true, "fr", true); }
    ~FrenchInterface() {
        install_language_from("", false, "en", true);
        set_translation_function({});
    }
    FrenchInterface(const FrenchInterface&) = delete;
    FrenchInterface& operator=(const FrenchInterface&) = delete;
};

inline std::string read_text(const std::filesystem::path& path) { return testing::read_file_bytes(path); }

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    testing::write_file_bytes(path, text);
}

}  // namespace tovrelle::test
