// Stands in for NVDA's controller client library (nvdaControllerClient64.dll)
// in the Windows speech tests: "running" while TOVRELLE_NVDA_STAND_IN_RUNNING
// is 1, and every sentence it is asked to say is appended, in UTF-8, to the
// file TOVRELLE_NVDA_STAND_IN_LOG names ("<cancel>" for a cancel).
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void record(const std::wstring& text) {
    const std::wstring log = variable(L"TOVRELLE_NVDA_STAND_IN_LOG");
    if (log.empty()) return;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string line(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), line.data(), size, nullptr, nullptr);
    line += '\n';
    const HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" {

// NVDA answers 0 when it runs, an RPC error (1717 and others) when it does not.
__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() {
    return variable(L"TOVRELLE_NVDA_STAND_IN_RUNNING") == L"1" ? 0 : 1717;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
    record(text ? text : L"");
    return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
    record(L"<cancel>");
    return 0;
}

}  // extern "C"
