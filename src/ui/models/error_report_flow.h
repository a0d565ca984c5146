#pragma once
// Which failure of a batch the error-report dialog offers to report. A
// stopped job and a vanished input are no fault of the converter, so they
// are never reported; of the others, the first one is, once the batch has
// ended, so the user is asked once per batch and not in the middle of it.
#include <optional>

#include "core/batch/batch_records.h"
#include "core/convert/conversion.h"

namespace tovrelle::ui {

inline bool is_reportable_failure(const JobUpdate& update) {
    return update.state == JobState::error && update.outcome.message != STOPPED_BY_USER_MESSAGE &&
           update.outcome.kind != ErrorKind::input_missing;
}

// Follows a batch's job updates and keeps the first reportable failure.
class FirstReportableFailure {
public:
    void reset() { failure_.reset(); }
    void consider(const JobUpdate& update) {
        if (!failure_ && is_reportable_failure(update)) failure_ = update;
    }
    // The failure to report, forgotten by the next batch.
    std::optional<JobUpdate> take() {
        std::optional<JobUpdate> taken;
        taken.swap(failure_);
        return taken;
    }

private:
    std::optional<JobUpdate> failure_;
};

}  // namespace tovrelle::ui
