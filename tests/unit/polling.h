#pragma once
// Waiting in tests for something another thread or process does: polled,
// with a deadline, so a test that goes wrong fails instead of hanging.
#include <chrono>
#include <thread>

namespace tovrelle::test {

// True once `ready()` holds; false when `limit` passed first.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace tovrelle::test
