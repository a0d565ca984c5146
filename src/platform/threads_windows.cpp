#include "platform/threads.h"

#include <windows.h>

namespace tovrelle::platform {

void name_current_thread(const std::string& name) {
    // SetThreadDescription exists from Windows 10 1607 on and MinGW-w64's
    // headers do not declare it: looked up at run time, absent elsewhere.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set_description) return;
    const std::wstring wide(name.begin(), name.end());  // the names are ASCII
    set_description(::GetCurrentThread(), wide.c_str());
}

}  // namespace tovrelle::platform
