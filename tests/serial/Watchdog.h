#pragma once

#include "serial/TransferState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

// Ends a wait for a response that nothing else would end, by clearing g_bActive from its own
// thread, so that a lost wake-up fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit = std::chrono::seconds(10))
        : m_thread([this, limit](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any stopped;
              std::unique_lock lock(mutex);
              stopped.wait_for(lock, stop, limit, [] { return false; });
              if (!stop.stop_requested()) {
                  m_fired = true;
                  g_bActive = 0;
              }
          }) {}

    bool Fired() const { return m_fired; }

private:
    std::atomic<bool> m_fired{false};
    std::jthread m_thread;
};
