#include "platform/installer_launch.h"

#include "core/base/logger.h"
#include "core/base/utf8_path.h"

namespace tovrelle::platform {

// The project publishes a Windows installer only: running it here would at
// best fail and at worst hand a downloaded program to an emulator, so the
// update dialog sends the user to the release page instead.
bool start_installer_after_exit(const std::filesystem::path& absolute_installer) {
    LOG_WARNING("Aucun installateur à lancer sur ce système : {}", path_to_utf8(absolute_installer));
    return false;
}

}  // namespace tovrelle::platform
