// CPU time the main window's thread spends per job of a batch, beside the
// engine alone. The window side is the program's real MainWindow: the files
// are added as a user adds them, the Start button is pressed, and the time
// of the window's thread (CLOCK_THREAD_CPUTIME_ID, from the press to the
// closing message) is divided by the jobs. The engine side runs the same
// batch through BatchConversionManager with no window at all and divides
// the process's CPU time (its converters excluded) by the jobs. Rounds
// alternate the two sides, so that load from the rest of the machine falls on
// both. Needs a display (Xvfb will do); run it on an accessibility bus
// (dbus-run-session with at-spi) to pay what a screen reader user pays.
//
// Usage: bench_window_batch [jobs = 200] [seconds per source = 2] [rounds = 3] [concurrency = 4]
#include <sys/resource.h>
#include <time.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/base/json.h"
#include "core/batch/batch_manager.h"
#include "core/formats/formatting.h"
#include "core/media/probe.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"

using namespace tovrelle;
using namespace tovrelle::bench;
namespace fs = std::filesystem;

namespace {

// Filled in once by main before wxEntry, then only read. BenchApp is created by the toolkit and
// gets no arguments from main, so these values reach it as globals, like the work folder and the
// inputs.
struct Options {
    int jobs = 200;
    double source_seconds = 2.0;
    int rounds = 3;
    int concurrency = 4;
};
Options options;
fs::path work;  // the bench's temporary folder
std::vector<std::string> inputs;
// Set to 1 by BenchApp::_step when a round throws. main tests it after wxEntry, whose own status
// does not tell of an exception caught there.
int bench_status = 0;

// Reads the clock of the calling thread, so both ends of a measurement have to be taken on the
// window's thread. The timer handler and the dialog hook both run there.
double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Whole seconds plus nanoseconds: 3 s and 250,000,000 ns give 3.25.
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Every thread of this process; children (the converters) are not counted.
double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    // User and system time are added because the thread clock counts both too. That lets _advance
    // subtract the window thread's time from the process's.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A folder that does not exist yet is no error for remove_all, so this serves the first round as
// well as later ones. Other failures throw.
void empty_folder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// Depth-first search that tests the root before its children and returns the first match, or null.
// Callers name Wanted explicitly, because it cannot be deduced from a lambda passed as a
// std::function.
template <class Wanted>
Wanted* find_child(wxWindow* root, const std::function<bool(Wanted*)>& fits) {
    if (auto* wanted = dynamic_cast<Wanted*>(root); wanted && fits(wanted)) return wanted;
    for (wxWindow* child : root->GetChildren())
        if (Wanted* found = find_child<Wanted>(child, fits)) return found;
    return nullptr;
}

// The batch's closing message is the end of a window round: its time is
// taken there and the box answered at once, as a user would.
class EndOfRun final : public wxModalDialogHook {
public:
    bool seen = false;
    double window_cpu_at_end = 0.0;
    double process_cpu_at_end = 0.0;

protected:
    // Any result other than wxID_NONE makes the toolkit skip showing the dialog and return that
    // value from ShowModal. Only the first dialog after seen is cleared gives the readings; later
    // ones are answered without moving them.
    int Enter(wxDialog*) override {
        if (seen) return wxID_OK;
        window_cpu_at_end = thread_cpu_seconds();
        process_cpu_at_end = process_cpu_seconds();
        seen = true;
        return wxID_OK;
    }
    // Required by the base class, but not reached for these dialogs, since Enter never lets one
    // open.
    void Exit(wxDialog*) override {}
};

// Runs the rounds as a small state machine on the window's own event loop. Each timer tick does at
// most one step and returns, so the window can handle its events between steps. An engine round is
// the exception: it blocks the loop until its batch is over.
class BenchApp final : public wxApp {
public:
    bool OnInit() override {
        // Registered before the window exists, so a modal dialog raised while loading is answered
        // too instead of waiting for a user.
        hook_.Register();
        window_ = new ui::MainWindow();
        window_->Show();
        window_->add_external_paths(inputs);
        // A timer made without an owner sends its events to itself, so the handler is bound on the
        // timer and not on the window.
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _step(); });
        timer_.Start(20);
        return true;
    }

private:
    // loading leads to idle once the list is full; after that idle and running alternate, one
    // running stage per window round.
    enum class Stage { loading, idle, running };

    void _step() {
        // Failures are caught here, inside the event handler, so that they end the bench through
        // _finish and do not travel up into the toolkit's event loop.
        try {
            _advance();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "bench_window_batch: %s\n", failure.what());
            bench_status = 1;
            _finish();
        }
    }

    void _advance() {
        switch (stage_) {
            case Stage::loading: {
                // The files count as loaded when a list shows one row per job. Until then each
                // tick looks again.
                ui::MediaListView* list = find_child<ui::MediaListView>(
                    window_, [](ui::MediaListView* view) { return view->row_count() == options.jobs; });
                if (!list) return;
                stage_ = Stage::idle;
                return;
            }
            case Stage::idle: {
                wxButton* start = _start_button();
                if (!start || !start->IsShown()) return;  // the last run is still ending
                // Tested only once the Start button is back, so the last window run has ended
                // before _report counts its files.
                if (round_ == options.rounds) {
                    _report();
                    _finish();
                    return;
                }
                // Alternating order: the engine first in even rounds.
                if (round_ % 2 == 0 && !engine_done_in_round_) {
                    _engine_round();
                    engine_done_in_round_ = true;
                    return;
                }
                if (!window_done_in_round_) {
                    _begin_window_round(start);
                    return;
                }
                if (!engine_done_in_round_) {
                    _engine_round();
                    engine_done_in_round_ = true;
                }
                _next_round();
                return;
            }
            case Stage::running: {
                if (!hook_.seen) return;
                const double window = hook_.window_cpu_at_end - window_cpu_at_start_;
                // The process's time includes the window thread's, so the difference is what the
                // other threads used. With 200 jobs, 0.5 s for the process and 0.2 s for the
                // window give 1 ms per job for the window and 1.5 ms for the rest.
                const double process = hook_.process_cpu_at_end - process_cpu_at_start_;
                window_per_job_.push_back(window / options.jobs);
                window_engine_per_job_.push_back((process - window) / options.jobs);
                window_done_in_round_ = true;
                stage_ = Stage::idle;
                // In an odd round the engine has not run yet, so the next idle tick runs it and
                // closes the round.
                if (engine_done_in_round_) _next_round();
                return;
            }
        }
    }

    // Call only when both sides of the round are done: it prints the last entry of each list, and
    // back() on an empty list is undefined.
    void _next_round() {
        std::printf("  round %d: window thread %.3f ms/job (its engine threads %.3f), engine alone %.3f ms/job\n",
                    round_ + 1, window_per_job_.back() * 1000, window_engine_per_job_.back() * 1000,
                    engine_per_job_.back() * 1000);
        ++round_;
        engine_done_in_round_ = window_done_in_round_ = false;
    }

    // Looked up again on each idle tick. GetLabelText drops the mnemonic marker, so the comparison
    // is with the plain words; a button with another label is not found.
    wxButton* _start_button() {
        return find_child<wxButton>(window_,
                                    [](wxButton* button) { return button->GetLabelText() == "Start Conversion"; });
    }

    void _begin_window_round(wxButton* start) {
        // Starts each run from an empty folder, so the count in _report covers the last window
        // round alone.
        empty_folder(work / "out_window");
        // The flag and the stage are set before the press because its handlers run inside
        // ProcessWindowEvent. Clearing the flag afterwards could lose an end already seen.
        hook_.seen = false;
        stage_ = Stage::running;
        window_cpu_at_start_ = thread_cpu_seconds();
        process_cpu_at_start_ = process_cpu_seconds();
        // Carries the button's id and the button itself, as a real click does, so handlers bound
        // either way receive it.
        wxCommandEvent press(wxEVT_BUTTON, start->GetId());
        press.SetEventObject(start);
        const auto pressed = Clock::now();
        start->ProcessWindowEvent(press);
        // How long the press itself held the window: the batch handed over.
        press_ms_.push_back(seconds_since(pressed) * 1000);
    }

    void _engine_round() {
        // The sources are copies of one file, so one probe serves for all and only the path and
        // name differ. This happens once, before the CPU reading, and is not charged to the
        // engine.
        if (items_.empty()) {
            const MediaMetadata probed = FileProber().analyze(inputs.front());
            for (const std::string& path : inputs) {
                MediaMetadata item = probed;
                item.full_path = path;
                item.filename = fs::path(path).filename().string();
                items_.push_back(item);
            }
        }
        const fs::path out = work / "out_engine";
        empty_folder(out);
        Json settings = normalize_format_settings("mp3", Json::object());
        settings["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
        settings["preserve_metadata"] = false;
        const double before = process_cpu_seconds();
        // Declared outside the manager's block because the completion callback writes to it
        // through a reference; it has to outlive the manager.
        int done = 0;
        {
            BatchConversionManager manager(items_, "mp3", settings, out, options.concurrency, OUTPUT_POLICY_RENAME,
                                           true, false, {}, {},
                                           [&done](const BatchCompletion& completion) { done = completion.done; });
            manager.start();
            manager.wait();
        }
        // Read after the block has closed, so the manager's destruction is part of the engine's
        // cost.
        engine_per_job_.push_back((process_cpu_seconds() - before) / options.jobs);
        if (done != options.jobs) throw std::runtime_error("the engine converted " + std::to_string(done));
    }

    void _report() {
        size_t outputs = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(work / "out_window")) ++outputs;
        // A wrong count throws before any median is printed; _step then reports the failure.
        if (outputs != static_cast<size_t>(options.jobs))
            throw std::runtime_error("the window wrote " + std::to_string(outputs) + " outputs");
        const double window = median(window_per_job_), engine = median(engine_per_job_);
        std::printf("  median: window thread %.3f ms/job, engine alone %.3f ms/job, ratio %.2f (goal: window <= 1 ms)\n",
                    window * 1000, engine * 1000, window / engine);
        std::printf("  the window run's engine threads: %.3f ms/job\n", median(window_engine_per_job_) * 1000);
        std::printf("  the Start press held the window for %.1f ms (wall time, median)\n", median(press_ms_));
        std::ifstream load("/proc/loadavg");
        std::string line;
        std::getline(load, line);
        std::printf("  load average: %s\n", line.c_str());
    }

    void _finish() {
        // Stopped first, because every use of window_ after OnInit starts from a tick and the
        // pointer must not be used once the window is destroyed.
        timer_.Stop();
        hook_.Unregister();
        window_->Destroy();
        ExitMainLoop();
    }

    ui::MainWindow* window_ = nullptr;
    EndOfRun hook_;
    wxTimer timer_;
    Stage stage_ = Stage::loading;
    int round_ = 0;
    bool engine_done_in_round_ = false, window_done_in_round_ = false;
    double window_cpu_at_start_ = 0.0, process_cpu_at_start_ = 0.0;
    std::vector<MediaMetadata> items_;
    std::vector<double> window_per_job_, window_engine_per_job_, engine_per_job_, press_ms_;
};

}  // namespace

// Registers BenchApp without defining main, so the main below can prepare files and settings
// before wxEntry creates the application.
wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    options.jobs = int_argument(argc, argv, 1, options.jobs, 1);
    // atof gives 0 for text that is no number, so "abc" becomes 0.1 s, as does 0.05.
    options.source_seconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : options.source_seconds;
    options.rounds = int_argument(argc, argv, 3, options.rounds, 1);
    options.concurrency = int_argument(argc, argv, 4, options.concurrency, 1);
    return run_in_temporary_folder("bench_window_batch", [&](const fs::path& folder) {
        work = folder;
        // The window reads and writes its settings here, never the user's.
        const fs::path config = folder / "config" / "Tovrelle";
        fs::create_directories(config);
        fs::create_directories(folder / "out_window");
        // Format, concurrency and output policy match those given to the manager in _engine_round;
        // change them on both sides or the comparison no longer holds.
        Json stored = Json::object();
        stored["last_format_audio"] = "mp3";
        stored["output_mode"] = "custom";
        stored["custom_output_path"] = (folder / "out_window").string();
        stored["max_concurrent_jobs"] = options.concurrency;
        stored["existing_output_policy"] = "rename";
        std::ofstream(config / "config.json") << stored.dump();
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

        const fs::path sources = folder / "in";
        fs::create_directories(sources);
        const fs::path source = sources / "source.wav";
        make_media({"-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(options.source_seconds), "-ac",
                    "2", source.string()});
        for (int i = 0; i < options.jobs; ++i) {
            // The longest name, with a ten-digit number, takes 19 characters and the terminator.
            // Job 7 becomes take_0007.wav.
            char name[32];
            std::snprintf(name, sizeof name, "take_%04d.wav", i);
            fs::copy_file(source, sources / name);
            inputs.push_back((sources / name).string());
        }
        fs::remove(source);
        std::printf("bench_window_batch: %d jobs of %.1f s WAV to MP3, concurrency %d, %d round(s)\n", options.jobs,
                    options.source_seconds, options.concurrency, options.rounds);
        std::fflush(stdout);
        // The toolkit gets a writable argument list of its own, holding only the program name, so
        // it never sees the bench's numbers.
        char program[] = "bench_window_batch";
        char* toolkit_argv[] = {program, nullptr};
        int toolkit_argc = 1;
        const int status = wxEntry(toolkit_argc, toolkit_argv);
        if (status != 0 || bench_status != 0) throw std::runtime_error("the bench did not complete");
    });
}
