#include "platform/locale_name.h"

#include <cstdlib>

namespace tovrelle::platform {

std::string system_locale_name() {
    // The same precedence the C library gives these variables for messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace tovrelle::platform
