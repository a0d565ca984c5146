/*
 * Answers the same questions on Windows, with a fixed system name and an empty stack trace.
 */
#include "platform/console.h"

#include <io.h>
#include <windows.h>

namespace tovrelle::platform {

bool has_standard_output() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    // Null means no standard handle; INVALID_HANDLE_VALUE means the call failed.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::string operating_system_description() { return "Windows"; }

std::string stack_trace() { return {}; }

}  // namespace tovrelle::platform
