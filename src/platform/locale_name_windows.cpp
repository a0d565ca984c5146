/*
 * Asks for the user's locale name, then the system's, and returns it as plain ASCII.
 */
#include "platform/locale_name.h"

#include <windows.h>

namespace tovrelle::platform {

std::string system_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) length = GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    if (length <= 1) return {};
    std::string ascii;
    // The length includes the closing null: fr-FR reports 6, and five characters are copied.
    for (int i = 0; i < length - 1; ++i) ascii += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
    return ascii;
}

}  // namespace tovrelle::platform
