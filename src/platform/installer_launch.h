#pragma once
// Starting the downloaded installer once the program has exited.
#include <filesystem>

namespace tovrelle::platform {

// Starts the installer's delayed, silent launch without waiting for it and
// without passing on the program's open handles. False when it could not be
// started, or when the system has no installer to start.
bool start_installer_after_exit(const std::filesystem::path& absolute_installer);

}  // namespace tovrelle::platform
