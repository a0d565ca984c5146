/*
 * Checks a project file's size to choose where it is read, and runs one read on a worker thread
 * that ends by handing either the project or an error text to a callback.
 */
#include "core/edit/cut_project_read.h"

#include <exception>
#include <system_error>
#include <utility>

#include "core/base/logger.h"
#include "platform/threads.h"

namespace tovrelle {

bool read_project_in_background(const std::filesystem::path& project_file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(project_file, error);
    // On failure file_size returns the largest value of its type, so without the error test an
    // unreadable file would count as a big one.
    return !error && size > BACKGROUND_PROJECT_BYTES;
}

CutProjectRead::CutProjectRead(std::filesystem::path project_file, long long open_duration_ms, Finished on_finished)
    : project_file_(std::move(project_file)),
      open_duration_ms_(open_duration_ms),
      on_finished_(std::move(on_finished)) {}

CutProjectRead::~CutProjectRead() {
    if (worker_.joinable()) worker_.join();
}

void CutProjectRead::start() {
    // A thread stays joinable after its work ends, so a second call does nothing even then.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] {
        platform::name_current_thread("project-read");
        CutProjectReadOutcome outcome;
        try {
            outcome.project = read_cut_project(project_file_, open_duration_ms_);
        } catch (const CutProjectError& failure) {
            outcome.error = failure.what();
        } catch (const std::exception& failure) {
            // Memory, say: reported like an unreadable file rather than lost.
            LOG_ERROR("Lecture du projet de découpe impossible : {}", failure.what());
            outcome.error = _translate("Could not open the project.") + std::string("\n") + failure.what();
        }
        if (on_finished_) on_finished_(std::move(outcome));
    });
}

}  // namespace tovrelle
