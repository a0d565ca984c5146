#pragma once
// The user's locale name as the OS gives it ("fr_CA.UTF-8" on Linux,
// "fr-FR" on Windows); empty when none is set.
#include <string>

namespace tovrelle::platform {

std::string system_locale_name();

}  // namespace tovrelle::platform
