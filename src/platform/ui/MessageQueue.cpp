/*
 * Gives each UI thread a queue that other threads can feed and that only the owner drains. Posts,
 * sends and closures are appended under mutex_ and followed by notify(). The owner alternates
 * peek(), which serves closures, queues due timers and hands out one message, with wait(), which
 * sleeps until peek() would have something to do. timers_ is touched without the lock, so timer
 * calls must stay on the owning thread. shutdown() closes the queue and releases blocked senders.
 */
#include "platform/ui/MessageQueue.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/ThreadExit.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/ui/WindowState.h"

namespace platform::ui {

namespace {

// Like the desktop, timers never fire more often than every 10 ms, so a zero period can't spin.
constexpr UINT kMinimumTimerMs = 10;

struct QueueList {
    std::mutex mutex;
    std::vector<std::weak_ptr<MessageQueue>> queues;
};

// Holds weak references, so being listed never keeps a queue alive.
QueueList& queueList() {
    static QueueList list;
    return list;
}

// The thread's queue, made by current(); owned by the call that shuts it down when the thread
// ends (so no sender waits for it forever). A plain pointer: see platform/ThreadExit.h.
thread_local std::shared_ptr<MessageQueue>* t_queue = nullptr;

} // namespace

void WakeSignal::notify() {
    {
        // The flag changes under the mutex so that a waiter which has just found it false, but is
        // not yet blocked, can't miss the notification.
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

bool WakeSignal::waitUntil(std::optional<TimePoint> deadline) {
    std::unique_lock lock(mutex_);
    const auto signalled = [this] { return signalled_; };
    bool woken = true;
    if (deadline) {
        woken = cv_.wait_until(lock, *deadline, signalled);
    } else {
        cv_.wait(lock, signalled);
    }
    // Clearing the flag here, still under the lock, makes any number of earlier notifications
    // count as one wake-up.
    signalled_ = false;
    return woken;
}

// A closure to run on the owning thread; `waited` ones have a caller blocked on `done`.
struct MessageQueue::Call {
    // Set only by callForWindow; removeWindow uses it to find the sends to cancel.
    WindowHandle target;
    std::function<LRESULT()> fn;
    bool waited = false;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;

    void complete(LRESULT value) {
        {
            std::lock_guard lock(mutex);
            result = value;
            done = true;
        }
        // The sender may return as soon as done is set; shared ownership of the Call keeps cv
        // alive until this notification has finished.
        cv.notify_all();
    }
};

std::shared_ptr<MessageQueue> MessageQueue::current() {
    if (t_queue == nullptr) {
        auto* queue = new std::shared_ptr<MessageQueue>(std::make_shared<MessageQueue>());
        t_queue = queue;
        CallAtThreadExit([queue] {
            const std::unique_ptr<std::shared_ptr<MessageQueue>> owned(queue);
            (*owned)->shutdown();
        });
        QueueList& list = queueList();
        std::lock_guard lock(list.mutex);
        // Pruning whenever a queue is added keeps the list from growing as threads come and go.
        std::erase_if(list.queues, [](const auto& weak) { return weak.expired(); });
        list.queues.push_back(*queue);
    }
    return *t_queue;
}

void MessageQueue::notifyAll() {
    std::vector<std::shared_ptr<MessageQueue>> live;
    {
        QueueList& list = queueList();
        std::lock_guard lock(list.mutex);
        for (const auto& weak : list.queues) {
            if (auto queue = weak.lock()) {
                live.push_back(std::move(queue));
            }
        }
    }
    // The strong references let the queues be notified after the list's mutex is released, so
    // back-end code run from here may itself call current().
    for (const auto& queue : live) {
        queue->notify();
    }
}

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() {
    shutdown();
}

// Must be called without mutex_ held: the back end gets this queue and may call methods that take
// the lock.
void MessageQueue::notify() {
    signal_.notify();
    if (Backend* backend = InstalledBackend()) {
        backend->queueNotified(*this);
    }
}

bool MessageQueue::post(const Msg& msg) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        posted_.push_back(msg);
    }
    notify();
    return true;
}

bool MessageQueue::postCall(std::function<void()> call) {
    auto entry = std::make_shared<Call>();
    entry->fn = [fn = std::move(call)]() -> LRESULT {
        fn();
        return 0;
    };
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        calls_.push_back(std::move(entry));
    }
    notify();
    return true;
}

LRESULT MessageQueue::callForWindow(WindowHandle target, std::function<LRESULT()> call) {
    // The owner runs the call directly; queued, it would wait for a peek that its own blocked
    // thread could never reach.
    if (isOwnerThread()) {
        return call();
    }
    auto entry = std::make_shared<Call>();
    entry->target = target;
    entry->fn = std::move(call);
    entry->waited = true;
    {
        std::lock_guard lock(mutex_);
        // The window check and the push share one lock. A send therefore either finds the window
        // gone and returns 0, or is queued where removeWindow or shutdown can still complete it.
        const bool live = std::any_of(windows_.begin(), windows_.end(),
                                      [&](const auto& w) { return w->handle == target; });
        if (closed_ || !live) {
            return 0;
        }
        calls_.push_back(entry);
    }
    notify();
    std::unique_lock lock(entry->mutex);
    entry->cv.wait(lock, [&] { return entry->done; });
    return entry->result;
}

void MessageQueue::serveCalls() {
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty()) {
                return;
            }
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        // Runs unlocked, so the closure may post, send or even peek again; a nested peek carries
        // on with the next call in line.
        call->complete(call->fn());
    }
}

// The caller must already hold mutex_, which is not recursive.
bool MessageQueue::timerQueued(const TimerKey& key) const {
    return std::any_of(posted_.begin(), posted_.end(), [&](const Msg& m) {
        return m.message == WM_TIMER && m.hwnd.value() == key.first && m.wParam == key.second;
    });
}

void MessageQueue::postDueTimers() {
    if (timers_.empty()) {
        return;
    }
    const TimePoint now = CurrentBackend().now();
    std::lock_guard lock(mutex_);
    for (auto& [key, timer] : timers_) {
        if (timer.due > now) {
            continue;
        }
        // One message per expiry, and never a pile-up when the thread was busy for longer.
        if (!timerQueued(key)) {
            posted_.push_back(Msg{WindowHandle(key.first), WM_TIMER, key.second, 0});
        }
        const auto period = std::chrono::milliseconds(timer.elapseMs);
        // Skips whole missed periods while keeping the timer's phase. With a period of 10 ms, due
        // at 100 and now at 135, missed is 3 and the next due time is 140. The result is later
        // than now even when the timer is exactly due. The minimum set in setTimer keeps the
        // divisor above zero.
        const auto missed = (now - timer.due) / period;
        timer.due += period * (missed + 1);
    }
}

std::shared_ptr<WindowState> MessageQueue::windowToPaint() const {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_) {
        if (window->visible && !window->updateRect.IsRectEmpty()) {
            return window;
        }
    }
    return nullptr;
}

// Calls are served and timers queued even when remove is false; the flag only decides whether the
// posted message stays.
bool MessageQueue::peek(Msg& msg, bool remove) {
    if (Backend* backend = InstalledBackend()) {
        backend->servePendingEvents(*this);
    }
    serveCalls();
    postDueTimers();
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) {
            msg = posted_.front();
            if (remove) {
                posted_.pop_front();
            }
            return true;
        }
    }
    if (const auto window = windowToPaint()) {
        // This message is made up on the spot and never queued, so peek keeps returning it,
        // whatever remove says, until the window is hidden or its update rectangle is empty.
        msg = Msg{window->handle, WM_PAINT, 0, 0};
        return true;
    }
    return false;
}

void MessageQueue::wait(std::optional<TimePoint> deadline) {
    Backend& backend = CurrentBackend();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // A separate flag is needed because a bare signal only sends the loop round again, and
            // with nothing queued it would go back to sleep.
            if (wakePending_) {
                wakePending_ = false;
                return;
            }
            if (closed_ || !posted_.empty() || !calls_.empty()) {
                return;
            }
        }
        if (windowToPaint()) {
            return;
        }
        std::optional<TimePoint> until = nextTimerDeadline();
        // The earlier limit wins: with a timer due in 50 ms and a deadline in 30 ms, the sleep
        // lasts at most 30.
        if (deadline && (!until || *deadline < *until)) {
            until = deadline;
        }
        if (until && backend.now() >= *until) {
            return;
        }
        // Returning from here proves nothing by itself, so the loop checks every condition again.
        backend.waitForEvents(*this, until);
    }
}

void MessageQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        wakePending_ = true;
    }
    notify();
}

void MessageQueue::setTimer(WindowHandle window, UINT_PTR id, UINT elapseMs) {
    const UINT period = std::max(elapseMs, kMinimumTimerMs);
    // Overwrites the period and due time of an existing timer; a WM_TIMER it has already queued
    // stays.
    timers_[TimerKey{window.value(), id}] =
        Timer{period, CurrentBackend().now() + std::chrono::milliseconds(period)};
}

bool MessageQueue::killTimer(WindowHandle window, UINT_PTR id) {
    const bool existed = timers_.erase(TimerKey{window.value(), id}) > 0;
    std::lock_guard lock(mutex_);
    std::erase_if(posted_, [&](const Msg& m) {
        return m.message == WM_TIMER && m.hwnd == window && m.wParam == id;
    });
    return existed;
}

std::optional<TimePoint> MessageQueue::nextTimerDeadline() const {
    std::optional<TimePoint> next;
    for (const auto& [key, timer] : timers_) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

void MessageQueue::addWindow(std::shared_ptr<WindowState> state) {
    std::lock_guard lock(mutex_);
    windows_.push_back(std::move(state));
}

void MessageQueue::removeWindow(WindowHandle window) {
    std::vector<std::shared_ptr<Call>> cancelled;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(windows_, [&](const auto& w) { return w->handle == window; });
        std::erase_if(posted_, [&](const Msg& m) { return m.hwnd == window; });
        for (auto it = calls_.begin(); it != calls_.end();) {
            // Closures from postCall are not waited on and belong to no window, so they stay
            // queued.
            if ((*it)->waited && (*it)->target == window) {
                cancelled.push_back(std::move(*it));
                it = calls_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::erase_if(timers_, [&](const auto& entry) { return entry.first.first == window.value(); });
    // Senders are released after mutex_ is dropped, so the two locks are never nested here.
    for (const auto& call : cancelled) {
        call->complete(0);
    }
}

void MessageQueue::shutdown() {
    std::deque<std::shared_ptr<Call>> pending;
    std::vector<std::shared_ptr<WindowState>> windows;
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless: the destructor calls this again after the thread-exit
        // handler has done so.
        if (closed_) {
            return;
        }
        closed_ = true;
        pending.swap(calls_);
        windows.swap(windows_);
        posted_.clear();
    }
    // Closures from postCall that have not run yet are discarded without running.
    for (const auto& call : pending) {
        if (call->waited) {
            call->complete(0);
        }
    }
    // The registry forgets the windows of a thread that has ended; their states (which hold
    // this queue) go with the last reference.
    if (!windows.empty()) {
        detail::forgetQueueWindows(*this);
    }
    signal_.notify();
}

} // namespace platform::ui
