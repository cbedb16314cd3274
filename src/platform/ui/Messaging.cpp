/*
 * Turns calls on window handles into work on the queue of the thread that owns the window. Sends,
 * posts and timer calls look the handle up and use the queue kept in its state, whereas peeking
 * and waiting use the calling thread's own queue. The pump joins the two: it removes each message
 * from its own queue and sends it on to its window.
 */
#include "platform/ui/Messaging.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

LRESULT SendMessage(WindowHandle window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto state = detail::lookup(window);
    if (!state) {
        return 0;
    }
    const auto queue = state->queue;
    if (queue->isOwnerThread()) {
        return detail::deliver(state, message, wParam, lParam);
    }
    // The window may be destroyed while the call is queued, so the lambda keeps the handle and
    // looks it up again when it runs.
    return queue->callForWindow(window, [=]() -> LRESULT {
        const auto live = detail::lookup(window);
        return live ? detail::deliver(live, message, wParam, lParam) : 0;
    });
}

bool PostMessage(WindowHandle window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto state = detail::lookup(window);
    return state && state->queue->post(Msg{window, message, wParam, lParam});
}

bool PeekMessage(Msg& msg, UINT flags) {
    return MessageQueue::current()->peek(msg, (flags & PM_REMOVE) != 0);
}

void WaitMessage() {
    MessageQueue::current()->wait();
}

void PumpMessages() {
    Msg msg;
    while (PeekMessage(msg, PM_REMOVE)) {
        SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

bool IsWindow(WindowHandle window) {
    return detail::lookup(window) != nullptr;
}

UINT_PTR SetTimer(WindowHandle window, UINT_PTR id, UINT elapseMs) {
    const bool set = detail::withWindow(
        window, [&](WindowState& state) { state.queue->setTimer(window, id, elapseMs); });
    return set ? id : 0;
}

bool KillTimer(WindowHandle window, UINT_PTR id) {
    bool killed = false;
    detail::withWindow(window,
                       [&](WindowState& state) { killed = state.queue->killTimer(window, id); });
    return killed;
}

} // namespace platform::ui
