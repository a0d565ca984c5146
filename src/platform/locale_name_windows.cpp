#include "platform/locale_name.h"

#include <windows.h>

namespace tovrelle::platform {

namespace {

std::string ascii_name(const wchar_t* name, int length_with_nul) {
    std::string ascii;
    for (int i = 0; i + 1 < length_with_nul; ++i) ascii += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
    return ascii;
}

}  // namespace

std::string system_locale_name() {
    // An interface follows the language Windows itself is displayed in, which
    // a user may set apart from the regional formats; the user's locale, then
    // the machine's, answer when that names no language.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID interface_language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    int length = LCIDToLocaleName(interface_language, name, LOCALE_NAME_MAX_LENGTH, 0);
    if (length <= 1) length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) length = GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return {};
    return ascii_name(name, length);
}

}  // namespace tovrelle::platform
