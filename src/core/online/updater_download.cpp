// Downloading the installer: written beside its final name, hashed as it
// arrives, and renamed into place only when complete and verified.
#include "core/online/updater_download.h"

#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/online/http_client.h"
#include "platform/crypto.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

UpdateDownloadError download_error(UpdateDownloadError::Kind kind, const std::string& message) {
    return UpdateDownloadError(kind, message);
}

// The asset's name becomes a file name in the downloads folder: it must be
// the installer's name, so no published name can point elsewhere.
// Used only when the release list gives no size: far above any installer
// of this program, far below what would fill a disk.
constexpr std::uint64_t MAX_UNANNOUNCED_INSTALLER_BYTES = 1024ull * 1024 * 1024;

// The asset's name becomes a file name in the downloads folder: it must be
// the installer's name, so no published name can point elsewhere.
bool is_installer_file_name(const std::string& name) {
    // The comparison ignores ASCII case, and the file is later saved under the published spelling.
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
           to_lower_ascii(name) == to_lower_ascii(APP_INSTALLER_FILENAME);
}

using platform::Sha256;

// Whatever happens, the partial file does not outlive the download.
class PartialFileGuard {
public:
    explicit PartialFileGuard(fs::path path) : path_(std::move(path)) {}
    // The error_code overload keeps the destructor from throwing. After a successful rename
    // nothing bears the partial name any more, and the removal does nothing.
    ~PartialFileGuard() {
        std::error_code ec;
        fs::remove(path_, ec);
    }

private:
    fs::path path_;
};

// Names the address refused: a redirect's target when the server sent the
// download elsewhere.
UpdateDownloadError address_refused(const std::string& address) {
    return download_error(UpdateDownloadError::Kind::refused_address,
                          _translatef("The installer address {url} was refused: only https addresses, or http "
                                      "addresses on this computer, are used.",
                                      {{"url", address}}));
}

UpdateDownloadError translate_failure(const online::HttpFailure& failure, const std::string& requested) {
    using Kind = online::HttpFailure::Kind;
    using Error = UpdateDownloadError::Kind;
    switch (failure.kind()) {
        case Kind::http_status:
            return download_error(Error::http_status,
                                  _translatef("The installer download failed with HTTP status {code}.",
                                              {{"code", std::to_string(failure.status())}}));
        case Kind::timed_out:
            return download_error(Error::timed_out, _translate("The installer download timed out."));
        case Kind::incomplete:
            return download_error(Error::incomplete,
                                  _translate("The installer download was incomplete. Please try again."));
        case Kind::write_failed:
            return download_error(Error::save_failed, _translate("Unable to save the downloaded installer."));
        case Kind::cancelled:
            return download_error(Error::cancelled, _translate("The update download was cancelled."));
        case Kind::refused_address:
            return address_refused(failure.address().empty() ? requested : failure.address());
        case Kind::no_connection:
            break;
    }
    return download_error(Error::no_connection, _translate("Unable to download the installer from GitHub."));
}

}  // namespace

DownloadResult download_release_installer(const ReleaseInfo& release, const DownloadProgress& progress,
                                          int timeout_seconds, const std::atomic<bool>* cancel_requested) {
    using Error = UpdateDownloadError::Kind;
    const std::string url = trim_blanks(release.asset_url);
    if (url.empty() || !is_installer_file_name(release.asset_name))
        throw download_error(Error::invalid_release, _translate("Invalid update information."));
    if (!is_allowed_update_address(url)) throw address_refused(url);
    // An installer runs with the user's rights: without a published SHA-256
    // there is nothing to prove it is the one the project published.
    const std::optional<std::string> expected = parse_expected_sha256(release.asset_digest);
    if (!expected) {
        throw download_error(Error::unverifiable,
                             _translate("This update cannot be verified because no SHA-256 digest was published "
                                        "for the installer. Open the release page to download it yourself."));
    }

    const fs::path folder = get_downloads_dir();
    fs::create_directories(folder);
    const fs::path installer = folder / utf8_to_path(release.asset_name);
    fs::path partial = installer;
    partial += PARTIAL_DOWNLOAD_SUFFIX;
    std::error_code ec;
    fs::remove(partial, ec);
    // A stale installer of an earlier download would pass for this one if
    // this download failed.
    fs::remove(installer, ec);
    PartialFileGuard guard(partial);

    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw download_error(Error::save_failed, _translate("Unable to save the downloaded installer."));
    Sha256 hash;
    std::uint64_t received = 0;
    std::uint64_t announced = 0;
    // A server that sends no length (chunked) could otherwise fill the disk:
    // the body may not outgrow what the release list says the installer weighs.
    const std::uint64_t limit = release.asset_size > 0 ? release.asset_size : MAX_UNANNOUNCED_INSTALLER_BYTES;
    bool too_large = false;
    online::HttpRequest request;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    request.buffer_size = DOWNLOAD_CHUNK_SIZE;
    request.cancel_requested = cancel_requested;
    request.headers = {std::string("User-Agent: ") + APP_EXE_NAME + "/" + APP_VERSION};
    try {
        online::http_get(request, [&](std::string_view chunk, std::uint64_t total) {
            if (total > limit || chunk.size() > limit - received) {
                too_large = true;
                return false;
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            if (!out) return false;
            hash.update(chunk);
            received += chunk.size();
            announced = total;
            if (progress) progress(received, total);
            return true;
        });
    } catch (const online::HttpFailure& failure) {
        if (too_large) {
            LOG_WARNING("Installateur refusé : plus de {} octets reçus de {} (taille annoncée par la liste : {})",
                        limit, url, release.asset_size);
            throw download_error(Error::too_large,
                                 _translate("The installer download was larger than the release announced, so it "
                                            "was stopped and not kept."));
        }
        LOG_WARNING("Téléchargement de l'installateur interrompu ({}) : {}", url, failure.what());
        throw translate_failure(failure, url);
    }
    out.close();
    if (!out) throw download_error(Error::save_failed, _translate("Unable to save the downloaded installer."));
    const std::uint64_t expected_size = release.asset_size > 0 ? release.asset_size : announced;
    if (expected_size > 0 && received != expected_size) {
        LOG_WARNING("Installateur incomplet : {} octets reçus sur {} annoncés", received, expected_size);
        throw download_error(Error::incomplete, _translate("The installer download was incomplete. Please try again."));
    }
    DownloadResult result;
    result.sha256 = hash.hex();
    if (result.sha256 != *expected) {
        LOG_WARNING("Empreinte SHA-256 de l'installateur différente : attendue {}, calculée {}", *expected,
                    result.sha256);
        throw download_error(Error::integrity,
                             _translate("The installer failed its integrity check and was not installed."));
    }
    try {
        fs::remove(installer);
        fs::rename(partial, installer);
    } catch (const fs::filesystem_error& error) {
        LOG_WARNING("Impossible de mettre l'installateur en place : {}", error.what());
        fs::remove(installer, ec);
        throw download_error(Error::save_failed, _translate("Unable to save the downloaded installer."));
    }
    LOG_INFO("Installateur téléchargé et vérifié : {} ({} octets)", path_to_utf8(installer), received);
    result.installer_path = installer;
    result.digest_verified = true;
    return result;
}

}  // namespace tovrelle
