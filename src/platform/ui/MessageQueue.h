#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/Types.h"

namespace platform::ui {

struct WindowState;

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// A one-bit event: notify() from any thread; waitUntil() returns at once if a notify came
// since the last wait, else blocks until one comes or the deadline passes.
class WakeSignal {
public:
    void notify();
    // Returns true when it was notified, false at the deadline. No deadline: waits for a notify.
    bool waitUntil(std::optional<TimePoint> deadline);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// The message queue of one UI thread: posted messages, incoming cross-thread sends, timers,
// and the windows that need painting. Each thread gets its own on first use; windows belong
// to the queue of the thread that created them.
//
// Threads: post, postCall, wake, and cross-thread sends may come from any thread; peek, wait,
// and the timer calls belong to the owning thread.
class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    // The calling thread's queue, created on first use.
    static std::shared_ptr<MessageQueue> current();
    // Wakes every queue's wait (the clock moved: timer deadlines may have passed).
    static void notifyAll();

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool isOwnerThread() const { return std::this_thread::get_id() == owner_; }

    // Appends a message; false once the queue has shut down. Any thread.
    bool post(const Msg& msg);
    // Runs call on the owning thread, inside its next peek (in whatever loop peeks: a modal
    // loop, a message box, the application's own pump). Any thread; false after shut-down.
    bool postCall(std::function<void()> call);

    // Lets the back end turn pending native input into messages, serves incoming
    // cross-thread sends and calls, posts due timer messages, then takes the
    // oldest posted message; with nothing posted, a WM_PAINT for a window that needs painting.
    // Owning thread only.
    bool peek(Msg& msg, bool remove);
    // Blocks until there is something to peek, the next timer is due, wake() is called, or
    // the deadline passes. A wake() that came before the wait makes it return at once.
    // Owning thread only.
    void wait(std::optional<TimePoint> deadline = {});
    // Ends the current or the next wait(). Any thread.
    void wake();

    // Timer (window, id): one WM_TIMER per expiry, at most one queued at a time, until killed.
    // Setting an existing timer restarts it with the new period. Owning thread only.
    void setTimer(WindowHandle window, UINT_PTR id, UINT elapseMs);
    // Stops the timer and drops its queued WM_TIMER messages; false if there was none.
    bool killTimer(WindowHandle window, UINT_PTR id);
    std::optional<TimePoint> nextTimerDeadline() const;

    // What the back end's wait sleeps on; notified on every post, send, call and wake.
    WakeSignal& signal() { return signal_; }

    // Completes every pending send with 0 and refuses all further posts and sends. Called when
    // the owning thread ends.
    void shutdown();

    // Layer internals.
    // Runs call on the owning thread on behalf of target and returns its result. From another
    // thread the caller waits; it gets 0 when target is destroyed or the queue shuts down first.
    LRESULT callForWindow(WindowHandle target, std::function<LRESULT()> call);
    void addWindow(std::shared_ptr<WindowState> state);
    // Forgets the window: completes its pending sends with 0, drops its posted messages and
    // its timers.
    void removeWindow(WindowHandle window);

private:
    struct Call;
    struct Timer {
        UINT elapseMs = 0;
        TimePoint due;
    };
    using TimerKey = std::pair<std::uint64_t, UINT_PTR>;

    void notify();
    void serveCalls();
    void postDueTimers();
    bool timerQueued(const TimerKey& key) const;
    std::shared_ptr<WindowState> windowToPaint() const;

    const std::thread::id owner_;
    WakeSignal signal_;

    mutable std::mutex mutex_;
    std::deque<Msg> posted_;
    std::deque<std::shared_ptr<Call>> calls_;
    std::vector<std::shared_ptr<WindowState>> windows_;
    bool wakePending_ = false;
    bool closed_ = false;

    // Owning thread only.
    std::map<TimerKey, Timer> timers_;
};

} // namespace platform::ui
