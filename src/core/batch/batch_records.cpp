#include "core/batch/batch_records.h"

namespace tovrelle {

const char* to_string(JobState state) {
    switch (state) {
        case JobState::queued: return "queued";
        case JobState::running: return "running";
        case JobState::done: return "done";
        case JobState::skipped: return "skipped";
        case JobState::error: return "error";
        case JobState::stopped: return "stopped";
    }
    return "";
}

const char* to_string(SkipReason reason) {
    switch (reason) {
        case SkipReason::none: return "";
        case SkipReason::exists: return "exists";
        case SkipReason::batch_stopped: return "batch_stopped";
    }
    return "";
}

const char* to_string(JobErrorKind kind) {
    switch (kind) {
        case JobErrorKind::none: return "";
        case JobErrorKind::input_missing: return "input_missing";
    }
    return "";
}

}  // namespace tovrelle
