#include "platform/threads.h"

#include <windows.h>

namespace tovrelle::platform {

void name_current_thread(const std::string& name) {
    const std::wstring wide(name.begin(), name.end());  // the names are ASCII
    ::SetThreadDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace tovrelle::platform
