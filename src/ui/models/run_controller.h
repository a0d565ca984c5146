#pragma once
// The state of a long run started from the main window (a batch conversion
// now; merges and segment exports share it): whether one runs, whether the
// user asked it to stop or asked to close the window meanwhile, and the
// paths that arrived while the window could not take them. Window-free, so
// every transition is tested without a display.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"

namespace tovrelle::ui {

class RunController {
public:
    enum class Phase { idle, running, stopping };

    Phase phase() const { return phase_; }
    bool busy() const { return phase_ != Phase::idle; }
    bool stop_requested() const { return phase_ == Phase::stopping; }
    bool close_pending() const { return close_pending_; }
    // The run ended on a confirmed close: the window takes no more paths
    // (what still waits goes to the next start, see take_all_deferred_paths).
    bool window_closing() const { return window_closing_; }

    // idle -> running; false (nothing changes) when a run is already on.
    bool begin() {
        if (busy()) return false;
        phase_ = Phase::running;
        close_pending_ = false;
        stop_work_ = nullptr;
        return true;
    }

    // How to stop the work of this run (a batch, a merge, an export), once
    // it exists; called at most once, by the first stop or close request.
    void set_stop_action(std::function<void()> stop_work) { stop_work_ = std::move(stop_work); }

    // running -> stopping, telling the work to stop. False when nothing runs
    // or the stop was already asked.
    bool request_stop() {
        if (phase_ != Phase::running) return false;
        phase_ = Phase::stopping;
        if (stop_work_) stop_work_();
        return true;
    }

    // The user confirmed closing the window during a run: the run is stopped
    // and the window closes once it has ended. True when the work was told
    // to stop now.
    bool request_close() {
        if (!busy()) return false;
        close_pending_ = true;
        return request_stop();
    }

    struct Ending {
        bool close_window = false;  // the user asked to close during the run
    };
    // The run's completion arrived: back to idle.
    Ending finish() {
        const Ending ending{close_pending_};
        window_closing_ = close_pending_;
        phase_ = Phase::idle;
        close_pending_ = false;
        stop_work_ = nullptr;
        return ending;
    }

    // Adding media lists files while probing them; meanwhile, and during a
    // run, newly arriving paths wait instead of starting a second add.
    bool begin_adding() {
        if (adding_) return false;
        adding_ = true;
        return true;
    }
    // The add is over; true when the window must close now, because the
    // user asked to while files were being read.
    bool end_adding() {
        adding_ = false;
        const bool close = close_after_adding_;
        close_after_adding_ = false;
        return close;
    }
    bool adding() const { return adding_; }

    // Closing never waits for files being read: the add is abandoned (its
    // probes are ended) and the window closes once the add has unwound.
    // True the first time it is asked during an add: stop the probes now.
    bool request_close_while_adding() {
        if (!adding_ || close_after_adding_) return false;
        close_after_adding_ = true;
        return true;
    }
    bool close_after_adding() const { return close_after_adding_; }

    bool must_defer_paths() const { return busy() || adding_; }
    void defer_paths(const std::vector<std::string>& paths) {
        deferred_paths_.insert(deferred_paths_.end(), paths.begin(), paths.end());
    }
    // The waiting paths, once the window can take them (empty otherwise).
    std::vector<std::string> take_deferred_paths() {
        if (must_defer_paths() || window_closing_) return {};
        std::vector<std::string> paths;
        paths.swap(deferred_paths_);
        return paths;
    }
    bool has_deferred_paths() const { return !deferred_paths_.empty(); }
    // Every waiting path, whatever runs: what a closing window hands to the
    // next start of the program instead of losing it.
    std::vector<std::string> take_all_deferred_paths() {
        std::vector<std::string> paths;
        paths.swap(deferred_paths_);
        return paths;
    }

private:
    Phase phase_ = Phase::idle;
    bool close_pending_ = false;
    bool window_closing_ = false;
    std::function<void()> stop_work_;
    bool adding_ = false;
    bool close_after_adding_ = false;
    std::vector<std::string> deferred_paths_;
};

// The partial outputs worth offering for deletion after a stop: each file
// once (names compared without case, as the file systems users share do),
// absolute, and only if it is still a regular file.
inline std::vector<std::string> partial_outputs_to_offer(const std::vector<std::filesystem::path>& stopped_paths) {
    std::vector<std::string> offered;
    std::set<std::string> seen;
    for (const auto& path : stopped_paths) {
        if (path.empty()) continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        const std::string text = path_to_utf8(absolute);
        if (!seen.insert(to_lower_ascii(text)).second) continue;
        if (std::filesystem::is_regular_file(absolute, ec)) offered.push_back(text);
    }
    return offered;
}

}  // namespace tovrelle::ui
