#pragma once
// Explicit announcements through the screen reader the user runs, on top of
// what it reads from focus changes. Never speaks with a voice of its own.
#include <string>
#include <vector>

#include "platform/speech_outputs.h"

namespace tovrelle {

// Says a sentence through the first active screen reader, or does nothing.
// Never throws. Main thread only.
void speak(const std::string& message, bool interrupt = true);

using SpeechOutput = platform::SpeechOutput;
using SpeechOutputEntry = platform::SpeechOutputEntry;

// The platform's outputs in the order they are tried.
std::vector<SpeechOutputEntry> platform_speech_outputs();

// True for the command line (arguments as /proc gives them) of a screen
// reader: "orca", run directly or as an interpreter's script.
bool is_screen_reader_command(const std::vector<std::string>& arguments);

// Looks through the processes of this user under `proc_root` for a screen
// reader. Needed because a screen reader started by hand leaves the
// desktop's "screen reader enabled" flag off.
bool screen_reader_process_running(const std::string& proc_root = "/proc");

// Replaces the outputs and forgets the ones already created (tests only).
void _set_speech_outputs_for_testing(std::vector<SpeechOutputEntry> outputs);

}  // namespace tovrelle
