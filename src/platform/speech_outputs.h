#pragma once
// What the system offers to reach the screen reader the user runs: the
// outputs in the order they are tried, and a look through the user's
// processes for a screen reader started by hand.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrelle::platform {

// One route to a screen reader.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    virtual bool is_active() = 0;
    virtual void say(const std::string& message, bool interrupt) = 0;
};

struct SpeechOutputEntry {
    std::string name;
    // Throws when the output cannot be created (client library missing...).
    std::function<std::unique_ptr<SpeechOutput>()> create;
};

// Whether a screen reader runs, for an output that speaks with a voice of
// its own and must stay silent otherwise: told the desktop's "screen reader
// enabled" flag whenever it changes, asked before every sentence.
class ScreenReaderStatus {
public:
    virtual ~ScreenReaderStatus() = default;
    // nullopt when the desktop could not be asked.
    virtual void set_desktop_flag(std::optional<bool> enabled) = 0;
    virtual bool is_active() = 0;
};
using ScreenReaderStatusFactory = std::function<std::unique_ptr<ScreenReaderStatus>()>;

// The system's outputs in the order they are tried; an output that needs to
// know whether a screen reader runs makes its status with `make_status`.
std::vector<SpeechOutputEntry> speech_outputs(const ScreenReaderStatusFactory& make_status);

// The command line of a process, its arguments as the system gives them.
using CommandLineTest = std::function<bool(const std::vector<std::string>& arguments)>;
// True when a process of this user under `proc_root` (the /proc of Linux)
// has a command line `matches` accepts; false where the system lists none.
bool user_process_matches(const std::string& proc_root, const CommandLineTest& matches);

}  // namespace tovrelle::platform
