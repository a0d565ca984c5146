#pragma once
// What the main window shows of a running batch: Status cells, the progress
// line, remaining times and the list of partial files offered for deletion.
#include <optional>
#include <string>
#include <vector>

#include "core/batch/batch_records.h"

namespace tovrelle {

// "45s", "1m 05s", "2h 07m"; empty for no value or a negative one.
std::string format_eta(std::optional<double> seconds);

// The Status cell of a job event (state, progress, eta_seconds, the outcome's kind
// and reason, skip_reason).
std::string format_batch_job_status(const JobUpdate& update);

// How many failed files the end-of-run message names before "...and N more".
inline constexpr size_t MAX_FAILED_FILES_NAMED = 10;

// The end-of-run message of a batch that had failures or skips: the counts,
// then each failed file with the converter's reason, from the completion
// record's failures (input_path, error_reason).
std::string format_batch_completion_message(const BatchCompletion& completion);

// "40% - 1 running / 2 queued / ..." from a batch summary.
std::string format_batch_progress_label(const BatchSummary& summary);

// The first max_items paths, one per line, then "...and {count} more file(s).".
std::string format_partial_output_preview(const std::vector<std::string>& paths, size_t max_items = 5);

}  // namespace tovrelle
