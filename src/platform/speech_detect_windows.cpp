// Windows screen readers answer through their client libraries
// (speech_outputs_windows.cpp), so no process walk is needed to find them.
#include "platform/speech_outputs.h"

namespace tovrelle::platform {

bool user_process_matches(const std::string&, const CommandLineTest&) { return false; }

}  // namespace tovrelle::platform
