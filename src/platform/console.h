#pragma once
// What the log needs from the OS: whether there is a standard output to
// write to, the system's name for the session header, and the call stack
// when the program dies of an unhandled exception.
#include <string>

namespace tovrelle::platform {

// False when the program runs without a console or its output is closed.
bool has_standard_output();
// "Linux 6.1.0", "Windows"...
std::string operating_system_description();
// One "\n  frame" per frame of the calling thread; empty where unsupported.
std::string stack_trace();

}  // namespace tovrelle::platform
