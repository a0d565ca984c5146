/*
 * Passes a file or a checked web address to the platform's opener and turns its start report into
 * a bool, logging the reason when the start failed.
 */
#include "core/app/open_default.h"

#include "core/base/file_uri.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "platform/default_opener.h"

namespace tovrelle {
namespace {

// Passed to the opener as a callback for a program that started but ended badly. That status is
// only logged; the bool returned to the caller tells of the start alone.
void log_failed_end(const std::string& opener, int status) { LOG_WARNING("{} a échoué (état {})", opener, status); }

bool report(const platform::OpenerStart& start, const std::string& target) {
    if (!start.started) LOG_WARNING("Impossible d'ouvrir {} avec {} : {}", target, start.opener, start.reason);
    return start.started;
}

}  // namespace

bool open_with_default_program(const std::filesystem::path& absolute_path) {
    const std::string uri = file_uri_from_path(absolute_path);
    return report(platform::open_file_by_association(absolute_path, uri, log_failed_end), path_to_utf8(absolute_path));
}

bool open_web_address(const std::string& address) {
    if (!is_web_address(address)) {
        LOG_WARNING("Adresse web refusée : {}", address);
        return false;
    }
    return report(platform::open_address_by_association(address, log_failed_end), address);
}

}  // namespace tovrelle
