#pragma once
// Opening a big cut project without holding the window up. A project file
// of a few thousand segments reads in a blink; one of hundreds of thousands
// (a long recording cut finely) takes a noticeable part of a second to
// parse, so the editor reads it on the worker of a CutProjectRead it owns
// and posts the outcome to itself. Destroying the read joins its worker, so
// no thread outlives the editor.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/edit/cut_project.h"

namespace tovrelle {

// Above this size (about 2,000 segments as the editor writes them) a
// project is read off the window's thread.
inline constexpr std::uintmax_t BACKGROUND_PROJECT_BYTES = 256 * 1024;

// Whether the project at `project_file` is read off the window's thread: a
// file over BACKGROUND_PROJECT_BYTES. A file whose size cannot be read is
// read at once, where its error is reported as for any other.
bool read_project_in_background(const std::filesystem::path& project_file);

struct CutProjectReadOutcome {
    std::optional<CutProject> project;  // set when it was read
    std::string error;                  // the whole error text otherwise (CutProjectError)
};

// One read_cut_project on a worker thread ("project-read"). `on_finished`
// is called once, on the worker, with the outcome; it must not destroy the
// read.
class CutProjectRead {
public:
    using Finished = std::function<void(CutProjectReadOutcome)>;

    CutProjectRead(std::filesystem::path project_file, long long open_duration_ms, Finished on_finished);
    // Waits for the read under way (the parse cannot be cut short; a
    // project at the largest size accepted takes about a second).
    ~CutProjectRead();
    CutProjectRead(const CutProjectRead&) = delete;
    CutProjectRead& operator=(const CutProjectRead&) = delete;

    // Starts the worker (once).
    void start();

private:
    std::filesystem::path project_file_;
    long long open_duration_ms_;
    Finished on_finished_;
    std::thread worker_;
};

}  // namespace tovrelle
