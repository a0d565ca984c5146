#pragma once
// How the engine fails. One policy for every subsystem:
//
// - A failure the user can meet (a file gone, a converter that failed, a
//   report that cannot be read, a stop) is a TovrelleError, or an error class
//   of its area derived from it (ConversionError, ProbeReportError,
//   ProcessStartError, CueReadError...). It carries a message already
//   translated (an English msgid passed through _translate/_translatef, with
//   named placeholders) and a kind from ErrorKind. Windows decide what to show
//   from the kind, never by comparing message texts. The one message kept
//   untranslated is "Stopped by user" (ErrorKind::stopped), which completion
//   handlers and error reports read as it is.
// - A programming error (an unknown track type, a format key outside the
//   catalogue, a call out of order) is a std::logic_error (or one of its
//   standard children such as std::invalid_argument); its text is for
//   developers, in English or French, and is never shown as a user message.
// - Each failure is logged once, by the code that catches it and ends its
//   handling (the batch's job runner, a task's completion handler, a window),
//   with the context it has there. The code that throws does not log what it
//   throws; it may log facts the message does not carry (a retry, a fallback).
// - Log lines are in French and never translated.
#include <stdexcept>
#include <string>

namespace tovrelle {

// What kind of failure an engine error is: callers that must tell failures
// apart read this, never the message.
enum class ErrorKind {
    failed,         // any failure; the message says which
    input_missing,  // an input file is gone (moved or deleted since it was added)
    stopped,        // the user stopped the run (message "Stopped by user")
    start_failed,   // a helper program could not be started
    unreadable,     // a file or a report could not be read
};

// "failed", "input_missing"...: for logs and tests, never shown.
inline const char* to_string(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::failed: return "failed";
        case ErrorKind::input_missing: return "input_missing";
        case ErrorKind::stopped: return "stopped";
        case ErrorKind::start_failed: return "start_failed";
        case ErrorKind::unreadable: return "unreadable";
    }
    return "";
}

// Base of every engine failure. The message is already translated and fit to
// show to the user; windows decide whether and how to show it.
class TovrelleError : public std::runtime_error {
public:
    explicit TovrelleError(const std::string& message, ErrorKind kind = ErrorKind::failed)
        : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

}  // namespace tovrelle
