// Windows screen readers answer through their client libraries
// (speech_outputs_windows.cpp), so no process walk is needed to find them.
#include <string>

#include "core/app/speech.h"

namespace tovrelle {

bool screen_reader_process_running(const std::string&) { return false; }

}  // namespace tovrelle
