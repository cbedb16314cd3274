#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/ui/win32/NativeInput.h"

// Serves the UI thread's message queue alongside the system's (plain types: see NativeInput.h).
// The layer's queue stays the one source of truth:
//  - its blocking wait sleeps in MsgWaitForMultipleObjectsEx on an event that notify() sets,
//    then dispatches the native messages that arrived (their procedures only post);
//  - inside a native modal loop (a message box, the file dialog, the system menu's tracking,
//    moving the window), which runs the system's own loop, notify() also posts a message to a
//    message-only window whose procedure serves the queue, and a system timer stands in for
//    the queue's next timer deadline;
//  - on every peek, the native messages already pending are dispatched without blocking.
namespace platform::ui::win32 {

class NativeDialogs;

class NativePump {
public:
    // Creates the event and the message-only window on the calling (UI) thread.
    // dialogs: whose keyboard input the pump hands to the dialog manager.
    NativePump(NativeInput& input, NativeDialogs& dialogs);
    ~NativePump();
    NativePump(const NativePump&) = delete;
    NativePump& operator=(const NativePump&) = delete;

    // Something was posted, sent or woken. Any thread.
    void notify();
    // Sleeps until notify() (one that came before counts), native input, or the timeout
    // (milliseconds; none: no limit), then dispatches the native messages that are there.
    void wait(std::optional<long long> timeoutMs);
    // Dispatches the native messages already there, without blocking. Does nothing inside a
    // native modal loop, whose own loop delivers them (with its keyboard handling).
    void dispatchPending();

    // Runs body, a native modal loop, serving the queue from it meanwhile. poll, when given,
    // runs every few milliseconds inside the loop until it returns true (a test's hand).
    void runNativeModal(const std::function<void()>& body, const std::function<bool()>& poll = {});
    // A native modal loop the system started (menu tracking, moving) began or ended.
    void enterNative();
    void leaveNative();
    // Inside a native modal loop: when the queue's next timer falls due (milliseconds from
    // now); none: no timer.
    void armDeadline(std::optional<long long> dueInMs);

    // The message-only window's procedure: a serve request or a timer.
    void onWindowMessage(unsigned message, std::uintptr_t wParam);

private:
    void serve();
    void dispatch();

    NativeInput& input_;
    NativeDialogs& dialogs_;
    void* event_ = nullptr;  // auto-reset: set by notify, taken by wait
    void* window_ = nullptr; // message-only
    std::atomic<int> nativeDepth_{0};
    std::atomic<bool> servePosted_{false};
    int servingLevel_ = 0; // the native level whose loop is serving the queue; 0: none
    bool dispatching_ = false;
    std::function<bool()> poll_;
};

} // namespace platform::ui::win32
