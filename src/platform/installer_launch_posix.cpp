#include "platform/installer_launch.h"

namespace tovrelle::platform {

// The project publishes a Windows installer only: running it here would at
// best fail and at worst hand a downloaded program to an emulator, so the
// update dialog sends the user to the release page instead.
std::filesystem::path installer_launcher_program() { return {}; }

}  // namespace tovrelle::platform
