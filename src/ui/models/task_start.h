#pragma once
// Starting a long run from the window (a conversion, a merge, a cut export,
// an in-place retag): the start either happens, or the user reads why it
// could not, in the engine's translated words, and the window is put back
// as it was. Window-free, so both ways are tested without a display.
#include <exception>
#include <functional>
#include <string>

namespace tovrelle::ui {

struct StartAttempt {
    bool started = false;
    std::string refusal;  // why it did not start; empty when it did
};

// Runs `start`; a throw is the refusal (a job list that cannot be made, a
// worker thread the system refuses). `undo` runs only then, before the
// refusal is shown, so the window is usable when the user reads it.
inline StartAttempt attempt_start(const std::function<void()>& start, const std::function<void()>& undo = {}) {
    StartAttempt attempt;
    try {
        start();
        attempt.started = true;
        return attempt;
    } catch (const std::exception& error) {
        attempt.refusal = error.what();
    }
    if (undo) undo();
    return attempt;
}

}  // namespace tovrelle::ui
