// Leaving the program for the installer, and the release page for users
// who install by hand.
#include <exception>
#include <system_error>

#include "core/app/open_default.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/online/updater_download.h"
#include "platform/installer_launch.h"

namespace fs = std::filesystem;

namespace tovrelle {

std::string release_page_address(const std::string& url) {
    const std::string address = trim_blanks(url);
    const std::string lower = to_lower_ascii(address);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return address;
    return APP_GITHUB_RELEASES_PAGE;
}

// Returns the address that was really opened, which is the project's page when url was not a web
// address.
std::string open_release_page(const std::string& url) {
    const std::string address = release_page_address(url);
    if (!open_web_address(address)) throw UpdaterError(_translate("Unable to open the release page."));
    return address;
}

// The path ends up inside a single-quoted PowerShell string, where a quote is written as two. A
// folder named O'Neil therefore becomes O''Neil; a single one would end the string early and break
// the command.
std::vector<std::string> build_installer_launch_arguments(const fs::path& absolute_installer) {
    std::string quoted;
    for (const char c : path_to_utf8(absolute_installer)) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    // The wait is part of the command itself, so PowerShell pauses 800 ms before it starts the
    // installer.
    return {"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
            "Start-Sleep -Milliseconds 800; Start-Process -FilePath '" + quoted +
                "' -ArgumentList '/SILENT','/SUPPRESSMSGBOXES','/NORESTART'"};
}

namespace {

// Starts the launcher's delayed, silent start of the installer without
// waiting for it and without passing on the program's open handles.
bool start_installer_launcher(const fs::path& absolute_installer) {
    const fs::path launcher = platform::installer_launcher_program();
    if (launcher.empty()) {
        LOG_WARNING("Aucun installateur à lancer sur ce système : {}", path_to_utf8(absolute_installer));
        return false;
    }
    try {
        start_detached(launcher, build_installer_launch_arguments(absolute_installer));
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de démarrer PowerShell pour l'installateur : {}", error.what());
        return false;
    }
}

}  // namespace

fs::path launch_installer_after_exit(const fs::path& installer_path) {
    std::error_code ec;
    fs::path absolute = fs::weakly_canonical(fs::absolute(installer_path, ec), ec);
    if (ec || absolute.empty()) absolute = installer_path;
    if (!start_installer_launcher(absolute)) throw UpdaterError(_translate("Unable to start the update installer."));
    LOG_INFO("Installateur lancé après la fermeture : {}", path_to_utf8(absolute));
    return absolute;
}

// The digest check stays outside the try block so that its own error kind reaches the caller; a
// std::exception thrown inside the block is replaced by the general "unable to start" message.
fs::path hand_over_installer(const DownloadResult& download, const std::string& version) {
    if (!download.digest_verified) {
        LOG_WARNING("Installateur non vérifié refusé : {}", path_to_utf8(download.installer_path));
        throw UpdateDownloadError(
            UpdateDownloadError::Kind::unverifiable,
            _translate("This update cannot be verified because no SHA-256 digest was published for the installer. "
                       "Open the release page to download it yourself."));
    }
    bool state_written = false;
    try {
        // Saved before the launch, because this record is how cleanup_update_artifacts finds the
        // installer to delete at a later start.
        save_updater_state(download.installer_path, version, true);
        state_written = true;
        return launch_installer_after_exit(download.installer_path);
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de lancer l'installateur de mise à jour : {}", error.what());
        // Only a record written by this call is withdrawn. If saving itself threw, the flag is
        // still false and the state file is not touched here.
        if (state_written) {
            std::error_code ec;
            // The error_code form keeps a failed removal from throwing in place of the
            // UpdaterError below.
            fs::remove(get_updater_state_path(), ec);
        }
        throw UpdaterError(_translate("Unable to start the update installer."));
    }
}

}  // namespace tovrelle
