#pragma once
// Naming threads, so a debugger or `top -H` shows what each one does.
#include <string>

namespace tovrelle::platform {

// Names the calling thread (ASCII names; longer ones are cut where the OS
// has a limit).
void name_current_thread(const std::string& name);

}  // namespace tovrelle::platform
