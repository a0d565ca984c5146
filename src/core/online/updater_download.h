#pragma once
// The installer's download into a private folder, its verification, the
// state file that remembers a handed-over installer, the start-up clean-up,
// the release page and the installer's delayed start.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/online/updater_release.h"

namespace tovrelle {

inline constexpr const char* UPDATES_DIRNAME = "updates";
inline constexpr const char* UPDATER_STATE_FILENAME = "updater-state.json";
inline constexpr long DOWNLOAD_CHUNK_SIZE = 262144;
inline constexpr const char* PARTIAL_DOWNLOAD_SUFFIX = ".part";

// LOCALAPPDATA when set, else the platform's folder for data that may be
// thrown away ($XDG_CACHE_HOME or ~/.cache outside Windows).
std::filesystem::path get_local_appdata_dir();
// The local data folder joined with "Tovrelle".
std::filesystem::path get_update_root();
// The update root joined with "updates".
std::filesystem::path get_downloads_dir();
// The update root joined with "updater-state.json".
std::filesystem::path get_updater_state_path();

struct DownloadResult {
    std::filesystem::path installer_path;
    std::string sha256;            // the digest computed, lower-case hexadecimal
    bool digest_verified = false;  // the published SHA-256 was checked and matched
};

// (bytes received so far, announced size or 0), on the downloading thread
// after every chunk.
using DownloadProgress = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

// Downloads the release's installer into the downloads folder ("<name>.part"
// first, renamed once complete and verified) and returns where it is. An
// installer without a published SHA-256 digest is refused before anything is
// downloaded (kind unverifiable): the user is sent to the release page
// instead. The body may not exceed the size the release list announces for
// the asset (1 GiB when it announces none), whether or not the server sends
// a length (kind too_large), and must reach it (kind incomplete). Setting
// `cancel_requested` stops the transfer (kind cancelled).
// After any failure neither the partial file nor a file named like the
// installer is left. Throws UpdateDownloadError; a downloads folder that
// cannot be created throws std::filesystem::filesystem_error.
DownloadResult download_release_installer(const ReleaseInfo& release, const DownloadProgress& progress = {},
                                          int timeout_seconds = HTTP_TIMEOUT_SECONDS,
                                          const std::atomic<bool>* cancel_requested = nullptr);

// ---- the state file ----
// The stored object, or an empty object (no file, unreadable, not an object).
Json load_updater_state();
// Writes {downloaded_installer_path, downloaded_version (normalised),
// cleanup_pending} in one atomic replace, creating the update root; returns
// the object written. Throws on failure.
Json save_updater_state(const std::filesystem::path& installer_path, const std::string& version,
                        bool cleanup_pending = true);
// Deletes the state file if it exists. Throws on failure.
void clear_updater_state();

// Start-up: deletes the installer handed over last time, a stray installer
// and partial downloads; keeps the state when the installer could not be
// deleted, so the next start tries again. Returns what was removed (or found
// already gone). Never throws: failures are logged.
std::vector<std::filesystem::path> cleanup_update_artifacts();

// ---- hand-over ----
// The address open_release_page opens: `url` trimmed when it is an http(s)
// address, else the project's releases page.
std::string release_page_address(const std::string& url);
// Opens it in the browser and returns it. Throws UpdaterError ("Unable to
// open the release page.").
std::string open_release_page(const std::string& url = "");

// What PowerShell receives to start the installer 800 ms after the program
// has exited, silently; single quotes in the path are doubled.
std::vector<std::string> build_installer_launch_arguments(const std::filesystem::path& absolute_installer);
// Starts the delayed installer launch and returns at once with the
// installer's absolute path. Only Windows has an installer to start;
// elsewhere this refuses. Throws UpdaterError ("Unable to start the update
// installer.").
std::filesystem::path launch_installer_after_exit(const std::filesystem::path& installer_path);

// The main window's install step: records the verified installer in the
// state file, then starts its delayed launch; on failure the record is
// removed again. An installer whose digest was not verified is never
// started. Throws UpdaterError.
std::filesystem::path hand_over_installer(const DownloadResult& download, const std::string& version);

}  // namespace tovrelle
