#pragma once
// Which program starts the downloaded installer once this program has exited.
#include <filesystem>

namespace tovrelle::platform {

// The program that waits a moment and then starts the installer (PowerShell
// from the system folder on Windows); empty where the system has no
// installer to start.
std::filesystem::path installer_launcher_program();

}  // namespace tovrelle::platform
