#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace test_support {

// Ends a wait that nothing else would end, so that a hang fails the test instead of stalling it.
// If the watchdog is still alive after `limit`, it calls `onExpiry` on its own thread (which
// must end the wait: interrupt a device, close a dialog, clear a flag) and remembers that it
// did. The limit is a generous bound for a failing test, never a timing expectation.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, std::function<void()> onExpiry)
        : thread_([this, limit, onExpiry = std::move(onExpiry)] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  expired_ = true;
                  lock.unlock();
                  onExpiry();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True once the limit passed and the expiry action ran (or is running).
    bool expired() const { return expired_; }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false; // guarded by mutex_
    std::atomic<bool> expired_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace test_support
