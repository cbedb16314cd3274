#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Types.h"

// Bar colours of the upload: green while it runs and after a failure, grey after a success.
inline constexpr platform::ui::COLORREF kProgressGreen = platform::ui::RGB(128, 239, 61);
inline constexpr platform::ui::COLORREF kProgressGrey = platform::ui::RGB(100, 100, 100);

// The position the bar shows for a progress value: truncated toward zero, at most 1000.
int ProgressBarPosition(float progress);

// The progress thread of one upload: it copies g_fProgress into the progress bar while
// g_bActive is set. It sleeps until it is notified of a change (the upload notifies after
// every store), with a coarse poll as a safety net for a store made without a notification;
// it never spins. Bar positions travel as cross-thread messages, so the bar moves only while
// the dialog's thread serves its queue. After each position it sends it holds off for one
// frame, so the bar changes at most kFramesPerSecond times a second however often the upload
// stores: the changes in between merge into the next position. The end of the upload is not
// held off; its final position is set by the Upload command itself.
class ProgressThread {
public:
    ProgressThread() = default;
    // Stops and joins a thread that is still running.
    ~ProgressThread();
    ProgressThread(const ProgressThread&) = delete;
    ProgressThread& operator=(const ProgressThread&) = delete;

    // Starts the thread for the bar and returns its thread object, or nullptr when no thread
    // could be started. Dialog thread.
    std::jthread* Start(platform::ui::WindowHandle bar);
    // g_fProgress or g_bActive changed. Any thread.
    void Notify();
    // Waits until the thread has ended, serving the dialog thread's queue meanwhile: the thread
    // may be waiting for that queue to take its last bar position. Call after g_bActive was
    // cleared; does nothing when no thread runs. Dialog thread.
    void Join();
    bool Joinable() const { return m_thread.joinable(); }

    // Longest sleep between two looks at the progress value when no notification comes.
    static constexpr std::chrono::milliseconds kSafetyPoll{20};
    // No display shows more; a bar position sent more often only costs the dialog's thread.
    static constexpr int kFramesPerSecond = 60;
    static constexpr std::chrono::microseconds kFrame{1'000'000 / kFramesPerSecond};

private:
    unsigned ProgressThreadProc(std::stop_token stop, platform::ui::WindowHandle bar);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    unsigned m_changeCount = 0;    // guarded by m_mutex
    bool m_awaitingChange = false; // guarded by m_mutex: the thread sleeps until a change
    std::atomic<bool> m_finished{false};
    std::shared_ptr<platform::ui::MessageQueue> m_dialogQueue;
    std::jthread m_thread;
};
