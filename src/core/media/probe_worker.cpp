/*
 * Keeps a limited set of helper processes alive and lends one to each request. ask borrows a
 * helper, writes the path to it, gathers its framed answer until a deadline, and then either
 * returns the helper to the idle list or destroys it. A background thread ends helpers that stay
 * idle too long. The idle list and the running count are shared under one mutex, while starting,
 * talking to and killing processes happens outside it.
 */
#include "core/media/probe_worker.h"

#include <algorithm>
#include <charconv>

#include "core/app/app_info.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "platform/folders.h"

namespace tovrelle {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string probe_worker_file_name() { return platform::executable_file_name("tovrelle-probe-worker"); }

std::optional<std::filesystem::path> find_probe_worker() {
    const auto folder = get_executable_dir();
    if (folder.empty()) return std::nullopt;
    const auto candidate = folder / probe_worker_file_name();
    std::error_code ec;
    // A lookup error gives false here, so an unreadable folder is handled like a missing helper.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

// A helper process and the bytes read from it. The destructor body runs before the members are
// destroyed, so the child is detached from the stopper while it still exists, and the shared
// pointer keeps the stopper alive until then.
struct ProbeWorkerPool::Worker {
    explicit Worker(std::shared_ptr<ChildStopper> stopper) : stopper(std::move(stopper)) {}
    ~Worker() { stopper->detach(child); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    const std::shared_ptr<ChildStopper> stopper;
    ChildProcess child;
    std::string received;  // answer bytes read so far
    Clock::time_point idle_since;
};

namespace {

// One framed answer out of `received` ("<kind> <count>\n<bytes>"), or nothing
// while incomplete. A header that cannot be read counts as a dead helper.
std::optional<ProbeWorkerAnswer> take_answer(std::string& received, bool& garbled) {
    const size_t line_end = received.find('\n');
    if (line_end == std::string::npos) {
        // An unfinished header is normal while bytes trickle in, but more than 64 bytes without a
        // line end cannot be one.
        garbled = received.size() > 64;
        return std::nullopt;
    }
    const size_t blank = received.find(' ');
    if (blank == std::string::npos || blank > line_end) {
        garbled = true;
        return std::nullopt;
    }
    size_t length = 0;
    const char* count_begin = received.data() + blank + 1;
    const char* count_end = received.data() + line_end;
    // The number has to reach right up to the line end: "report 5x" is refused.
    if (std::from_chars(count_begin, count_end, length).ptr != count_end) {
        garbled = true;
        return std::nullopt;
    }
    const std::string kind = received.substr(0, blank);
    if (kind != "report" && kind != "failed") {
        garbled = true;
        return std::nullopt;
    }
    // Nothing is removed while the body is incomplete, so the next call reads the same header
    // again with more bytes behind it.
    if (received.size() - line_end - 1 < length) return std::nullopt;
    ProbeWorkerAnswer answer;
    answer.kind = kind == "report" ? ProbeWorkerAnswer::Kind::report : ProbeWorkerAnswer::Kind::failed;
    // For "report 5\nhello" the line end is at 8 and the length is 5: the text is "hello" and the
    // first 14 bytes are erased.
    answer.text = received.substr(line_end + 1, length);
    received.erase(0, line_end + 1 + length);
    return answer;
}

}  // namespace

// At least one helper is allowed, since with a limit of 0 take_worker would wait for a place that
// never comes free.
ProbeWorkerPool::ProbeWorkerPool(std::filesystem::path program, std::shared_ptr<ChildStopper> stopper,
                                 ProbeHelperLimits limits)
    : program_(std::move(program)),
      stopper_(std::move(stopper)),
      limits_{std::max<size_t>(limits.max_running, 1), limits.idle_timeout} {}

// Idle helpers are killed and reaped by the process layer.
ProbeWorkerPool::~ProbeWorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the retiring thread cannot miss it between its test and its wait.
        // The join comes after the lock is released, because that thread needs the mutex to
        // finish.
        closing_ = true;
    }
    idle_changed_.notify_all();
    if (retirer_.joinable()) retirer_.join();
}

size_t ProbeWorkerPool::running_count() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::vector<std::int64_t> ProbeWorkerPool::idle_worker_ids() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    for (const auto& worker : idle_) ids.push_back(worker->child.pid());
    return ids;
}

// Hands out an idle helper, starts a new one if there is room, or waits for either. Null means the
// pool has become unusable or was stopped; a failed start throws.
std::unique_ptr<ProbeWorkerPool::Worker> ProbeWorkerPool::take_worker() {
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!idle_.empty()) {
                // The most recently used: the others age towards retirement
                // when fewer files come than there are helpers.
                auto worker = std::move(idle_.back());
                idle_.pop_back();
                return worker;
            }
            if (unusable_ || stopper_->ended()) return nullptr;
            if (running_ < limits_.max_running) break;
            // Ending the stopper wakes no one here: look again now and then.
            place_freed_.wait_for(lock, milliseconds(50));
        }
        // The place is taken before the lock is released and the process started, so that several
        // threads starting helpers at once cannot exceed the limit.
        ++running_;
        if (running_ > peak_) peak_ = running_;
    }
    auto worker = std::make_unique<Worker>(stopper_);
    ProcessOptions options;
    options.stderr_mode = StreamMode::discard;
    // Probe threads come and go while a helper serves many of them; it ends
    // with the program, even one killed while the helper is stuck in a file
    // and no longer reads its input.
    options.ends_with = ProcessOptions::EndsWith::program;
    try {
        worker->child.start(program_, {}, options);
    } catch (...) {
        // Frees the place reserved above; ask decides what the exception means for later files.
        discard(std::move(worker));
        throw;
    }
    ++started_;
    LOG_DEBUG("Assistant d'analyse démarré (pid {})", worker->child.pid());
    stopper_->attach(worker->child);
    return worker;
}

// running_ stays as it is, because it counts idle helpers as well as busy ones. Adding at the back
// keeps the longest idle helper in front, where retire_idle_helpers looks.
void ProbeWorkerPool::give_back(std::unique_ptr<Worker> worker) {
    worker->idle_since = Clock::now();
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(worker));
        if (!retirer_.joinable()) retirer_ = std::thread([this] { retire_idle_helpers(); });
    }
    place_freed_.notify_one();
    idle_changed_.notify_all();
}

// The process is gone before its place is freed, so a replacement does not run beside it. Must be
// called without the mutex, which it locks itself.
void ProbeWorkerPool::discard(std::unique_ptr<Worker> worker) {
    worker.reset();  // kills and reaps it
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    place_freed_.notify_one();
}

void ProbeWorkerPool::retire_idle_helpers() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        if (idle_.empty()) {
            idle_changed_.wait(lock);
            continue;
        }
        // Only the front needs a look, being idle the longest. With a time-out of 60 s, a helper
        // idle since second 100 is due at 160. An early wake-up just goes round the loop and
        // computes this afresh.
        const auto due = idle_.front()->idle_since + limits_.idle_timeout;
        if (Clock::now() < due) {
            idle_changed_.wait_until(lock, due);
            continue;
        }
        std::unique_ptr<Worker> retired = std::move(idle_.front());
        idle_.pop_front();
        // Unlocked because discard takes the same mutex, and so that requests need not wait for
        // the process to end.
        lock.unlock();
        LOG_DEBUG("Assistant d'analyse arrêté après {} s sans fichier à lire (pid {})",
                  std::chrono::duration<double>(limits_.idle_timeout).count(), retired->child.pid());
        discard(std::move(retired));
        lock.lock();
    }
}

// An empty answer means that the helper settled nothing, and FileProber then turns to ffprobe
// unless it was stopped.
ProbeWorkerAnswer ProbeWorkerPool::ask(const std::string& absolute_path, milliseconds timeout) {
    if (unusable_ || stopper_->ended()) return {};
    std::unique_ptr<Worker> worker;
    try {
        worker = take_worker();
        if (!worker) return {};
    } catch (const ProcessStartError& error) {
        unusable_ = true;
        LOG_ERROR("Assistant d'analyse inutilisable, ffprobe prend le relais : {}", error.what());
        return {};
    }

    // Counted from here, so time spent waiting for a free helper does not shorten the time the
    // file gets.
    const auto deadline = Clock::now() + timeout;
    const std::string request = std::to_string(absolute_path.size()) + "\n" + absolute_path;
    bool garbled = false;
    std::optional<ProbeWorkerAnswer> answer;
    const bool sent = worker->child.write_stdin(request);
    if (sent) {
        while (!answer && !garbled) {
            // Parsing comes before the closed-stream test, so an answer whose last bytes arrived
            // just as the helper ended is still used.
            answer = take_answer(worker->received, garbled);
            if (answer || garbled || worker->child.stdout_closed()) break;
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            worker->received += worker->child.read_stdout_chunk(left);
        }
    }
    // Bytes beyond the answer mean the helper is out of step, and they would be taken for the
    // answer to the next file. Such a helper is not reused and its answer is dropped.
    if (answer && worker->received.empty()) {
        give_back(std::move(worker));
        return *answer;
    }
    // No answer in time, a dead helper or a garbled stream: this helper is
    // done.
    if (stopper_->ended()) {
        // After a stop the helper's silence is expected, so it is not logged or blamed on the
        // file.
        discard(std::move(worker));
        return {};
    }
    const bool died = !sent || worker->child.stdout_closed();
    LOG_WARNING("L'assistant d'analyse {} sur {}", died ? "s'est arrêté" : "ne répond pas", absolute_path);
    if (died && worker->child.wait(milliseconds(1000)) == 127) {
        // Started but could not run at all (a library missing): every later
        // file would pay a start for nothing.
        unusable_ = true;
        LOG_ERROR("Assistant d'analyse inutilisable (code 127), ffprobe prend le relais");
    }
    discard(std::move(worker));
    return {};
}

}  // namespace tovrelle
