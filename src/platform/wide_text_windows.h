#pragma once
// UTF-8 to the UTF-16 the Windows API takes. Windows files only.
#include <windows.h>

#include <string>

namespace tovrelle::platform {

inline std::wstring widen_utf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace tovrelle::platform
