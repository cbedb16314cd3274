#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace cli {

// Calls a function at a fixed period on a thread of its own, from start() until stop(): the
// progress bar's draws, and the JSON events' progress while no answer comes (the SRAM stream has
// one answer, at its end). The thread sleeps on a condition variable between calls, so stop()
// wakes it at once.
class ProgressTicker {
public:
    ProgressTicker(std::function<void()> tick,
                   std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

    void start();
    // Wakes and joins the thread. Safe to call twice.
    void stop();

private:
    std::function<void()> tick_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace cli
