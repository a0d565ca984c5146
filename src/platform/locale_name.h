#pragma once
// The name of the locale the user's interface language comes from, as the OS
// gives it: the LC_ALL, LC_MESSAGES or LANG variable on Linux ("fr_CA.UTF-8"),
// the display language on Windows ("fr-FR"); empty when none is set.
#include <string>

namespace tovrelle::platform {

std::string system_locale_name();

}  // namespace tovrelle::platform
