#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"

// The headless back end with a record of the top-level windows it was told about, so that a
// test can find a dialog that a handler opens (the about box). Everything else is the headless
// back end's.
class WindowRecorder final : public platform::ui::Backend {
public:
    explicit WindowRecorder(platform::ui::headless::HeadlessBackend& inner) : inner_(inner) {}

    struct TopLevel {
        platform::ui::WindowHandle handle;
        int templateId = 0;
    };
    // Top-level windows created so far, in order.
    std::vector<TopLevel> TopLevels() const {
        std::lock_guard lock(mutex_);
        return topLevels_;
    }
    // The newest top-level window made from this template, or a null handle.
    platform::ui::WindowHandle Find(int templateId) const {
        std::lock_guard lock(mutex_);
        for (auto it = topLevels_.rbegin(); it != topLevels_.rend(); ++it) {
            if (it->templateId == templateId) {
                return it->handle;
            }
        }
        return {};
    }

    // Control changes (a progress bar's position or colour, a check state, ...) made to this
    // window so far.
    int ControlChanges(platform::ui::WindowHandle handle) const {
        std::lock_guard lock(mutex_);
        const auto found = controlChanges_.find(handle.value());
        return found == controlChanges_.end() ? 0 : found->second;
    }

    // With the inner back end's manual clock: a thread that waits with a timer pending finds
    // the clock moved to the timer's deadline at once, as if nothing else happened in between.
    // Only for tests in which nothing but timers is awaited while one is pending.
    void JumpToDeadlinesWhenIdle() {
        JumpToDeadlinesWhile([] { return true; });
    }
    // The same only while `condition` holds, asked on the waiting thread each time it would
    // wait: for a test that knows when nothing but the timer can end a wait (the device went
    // silent). When the condition comes to hold without a message, wake the waiting thread
    // (MessageQueue::notifyAll). Set before the dialog runs.
    void JumpToDeadlinesWhile(std::function<bool()> condition) {
        jumpWhile_ = std::move(condition);
    }

    // Queue notifications so far: a post or a cross-thread send from any thread.
    int QueueNotifications() const {
        std::lock_guard lock(mutex_);
        return notifications_;
    }
    // Waits until there have been more than `seen` queue notifications; false at the timeout.
    bool WaitForQueueNotificationAfter(int seen, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return notified_.wait_for(lock, timeout, [&] { return notifications_ > seen; });
    }

    void Forget() {
        std::lock_guard lock(mutex_);
        topLevels_.clear();
    }
    // Waits until a top-level window from this template has been created; null at the timeout.
    platform::ui::WindowHandle WaitFor(int templateId, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        platform::ui::WindowHandle found;
        created_.wait_for(lock, timeout, [&] {
            for (const TopLevel& t : topLevels_) {
                if (t.templateId == templateId) {
                    found = t.handle;
                }
            }
            return static_cast<bool>(found);
        });
        return found;
    }

    platform::ui::TimePoint now() const override { return inner_.now(); }
    void queueNotified(platform::ui::MessageQueue& queue) override {
        {
            std::lock_guard lock(mutex_);
            ++notifications_;
        }
        notified_.notify_all();
        inner_.queueNotified(queue);
    }
    void waitForEvents(platform::ui::MessageQueue& queue,
                       std::optional<platform::ui::TimePoint> deadline) override {
        if (jumpWhile_ && deadline && inner_.hasManualClock() && jumpWhile_()) {
            // Nothing to do before the next timer: its time has come.
            const auto ahead = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now());
            inner_.advanceClock(std::max(ahead, std::chrono::milliseconds(0)));
            return;
        }
        inner_.waitForEvents(queue, deadline);
    }
    void servePendingEvents(platform::ui::MessageQueue& queue) override {
        inner_.servePendingEvents(queue);
    }
    void windowCreated(const platform::ui::WindowState& window) override {
        if (window.cls == platform::ui::WindowClass::Dialog) {
            std::lock_guard lock(mutex_);
            topLevels_.push_back({window.handle, window.id});
            created_.notify_all();
        }
        inner_.windowCreated(window);
    }
    void windowChanged(const platform::ui::WindowState& window,
                       platform::ui::WindowChange change) override {
        if (change == platform::ui::WindowChange::Control) {
            std::lock_guard lock(mutex_);
            ++controlChanges_[window.handle.value()];
        }
        inner_.windowChanged(window, change);
    }
    void windowDestroyed(const platform::ui::WindowState& window) override {
        inner_.windowDestroyed(window);
    }
    void painted(const platform::ui::WindowState& window,
                 std::span<const platform::ui::DrawOp> ops) override {
        inner_.painted(window, ops);
    }
    platform::ui::BaseUnits dialogBaseUnits(const platform::ui::DialogTemplate& dialog) override {
        return inner_.dialogBaseUnits(dialog);
    }
    platform::ui::FrameInsets frameInsets(unsigned style, unsigned exStyle) override {
        return inner_.frameInsets(style, exStyle);
    }
    int systemMetric(int index) override { return inner_.systemMetric(index); }
    int showMessageBox(const platform::ui::MessageBoxRequest& request) override {
        return inner_.showMessageBox(request);
    }
    std::optional<std::string>
    showFileDialog(const platform::ui::FileDialogRequest& request) override {
        return inner_.showFileDialog(request);
    }

private:
    platform::ui::headless::HeadlessBackend& inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable created_;
    mutable std::condition_variable notified_;
    int notifications_ = 0;
    std::vector<TopLevel> topLevels_;
    std::map<std::uint64_t, int> controlChanges_;
    std::function<bool()> jumpWhile_;
};
