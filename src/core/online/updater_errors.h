#pragma once
// How an update check or an installer download fails. Each carries a message
// already translated and a kind the dialog reads to choose what to offer
// (the release page for an installer that cannot be verified, say).
#include <string>

#include "core/base/errors.h"

namespace tovrelle {

class UpdaterError : public TovrelleError {
public:
    explicit UpdaterError(const std::string& message) : TovrelleError(message) {}
};

class UpdateCheckError : public UpdaterError {
public:
    enum class Kind {
        http_status,       // the server answered with an error status
        no_connection,     // name not resolved, connection refused or not made in time
        timed_out,         // connected, then the answer stalled
        invalid_response,  // not JSON, not a list, or no acceptable release
        no_asset,          // the newest release has no installer
        no_version,        // the newest release has an empty tag
        refused_address,   // the configured address is neither https nor http on this computer
    };
    UpdateCheckError(Kind kind, const std::string& message) : UpdaterError(message), kind_(kind) {}
    Kind check_kind() const { return kind_; }

private:
    Kind kind_;
};

class UpdateDownloadError : public UpdaterError {
public:
    enum class Kind {
        http_status,
        no_connection,
        timed_out,
        save_failed,      // the file could not be written
        incomplete,       // fewer bytes than announced
        too_large,        // more bytes than the release list announces for the installer
        integrity,        // the SHA-256 digest differs from the published one
        unverifiable,     // no SHA-256 digest is published: nothing is downloaded
        invalid_release,  // not given a usable release record
        refused_address,  // the address (or a redirect) is neither https nor http on this computer
        cancelled,        // the user cancelled the download
    };
    UpdateDownloadError(Kind kind, const std::string& message) : UpdaterError(message), kind_(kind) {}
    Kind download_kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace tovrelle
