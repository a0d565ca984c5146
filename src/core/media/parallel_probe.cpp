/*
 * Spreads the probing of a list over short-lived threads while the calling thread waits and runs
 * its callback. The threads draw indexes from one shared counter and write each record into the
 * slot of the same index, so the order in which probes finish does not matter. A count of running
 * threads, guarded by a mutex, tells the caller when to join them.
 */
#include "core/media/parallel_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovrelle {

unsigned default_probe_workers() {
    // hardware_concurrency() may return 0 when the number is unknown; the lower bound turns that
    // into one thread.
    return std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(MAX_PROBE_HELPERS));
}

std::vector<MediaMetadata> probe_files_in_order(const FileProber& prober,
                                                const std::vector<std::string>& paths,
                                                unsigned workers,
                                                const std::function<void()>& on_wait) {
    std::vector<MediaMetadata> records(paths.size());
    if (paths.empty()) return records;
    workers = std::clamp<unsigned>(workers, 1, static_cast<unsigned>(paths.size()));

    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = workers;

    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            // Each index is handed out once and the vector is never resized, so the threads can
            // write records without the mutex.
            for (size_t i = next++; i < paths.size(); i = next++) records[i] = prober.analyze(paths[i]);
            std::lock_guard lock(mutex);
            --running;
            finished.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; })) break;
            if (on_wait) {
                // The callback runs unlocked, or a finishing thread would be held up at its
                // decrement.
                lock.unlock();
                on_wait();
                lock.lock();
            }
        }
    }
    for (auto& thread : threads) thread.join();
    return records;
}

}  // namespace tovrelle
