#pragma once
// The application's identity and where its data folders are.
#include <filesystem>
#include <string>

#include "core/app/version.h"
#include "core/base/i18n.h"

namespace tovrelle {

inline constexpr const char* APP_NAME = "Tovrelle";
inline constexpr const char* APP_EXE_NAME = "Tovrelle";
inline constexpr const char* APP_EXECUTABLE_FILENAME = "Tovrelle.exe";
inline constexpr const char* APP_INSTALLER_BASENAME = "Tovrelle-Setup";
inline constexpr const char* APP_INSTALLER_FILENAME = "Tovrelle-Setup.exe";
inline constexpr const char* APP_INSTALL_DIRNAME = "Tovrelle";
inline constexpr const char* APP_PUBLISHER = "Tovrelle";
// Marked for the catalogue: the About box shows it translated.
inline constexpr const char* APP_ABOUT_TAGLINE =
    N_("An accessible media converter built on FFmpeg and wxWidgets.");

// Build settings (CMake cache variables).
extern const std::string SUPPORT_EMAIL;
extern const std::string APP_GITHUB_OWNER;
extern const std::string APP_GITHUB_REPOSITORY;
extern const std::string APP_GITHUB_RELEASES_API;
extern const std::string APP_GITHUB_RELEASES_PAGE;
extern const std::string APP_GITHUB_REPOSITORY_URL;
extern const std::string BROOKVANE_RELEASES_URL;

// The folder holding the data folders bin, docs and locales: the program's own
// folder once installed, the top of the source tree in a development run.
std::filesystem::path get_resource_dir();
// True when the program runs from its build tree rather than an installation.
bool is_development_run();
// The running executable's folder (empty when it cannot be found).
std::filesystem::path get_executable_dir();
// The running executable itself, absolute (empty when it cannot be found).
std::filesystem::path get_executable_path();

}  // namespace tovrelle
