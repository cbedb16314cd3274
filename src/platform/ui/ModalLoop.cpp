/*
 * Runs a message loop on the calling thread until a predicate holds or a deadline passes. Each
 * turn takes one message, offers it to the dialog's keyboard handling and sends it to its window
 * if that declines. The loop tests the deadline and sleeps only when the queue has nothing to
 * give. Escape and Enter turn into WM_COMMAND sends to the dialog, whose handler can make the
 * predicate true for the next turn.
 */
#include "platform/ui/ModalLoop.h"

#include "platform/ui/Backend.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

// Climbs the parent handles; a null handle or a window that is gone ends the climb with false.
bool isSelfOrDescendant(WindowHandle window, WindowHandle ancestor) {
    for (WindowHandle up = window; up;) {
        if (up == ancestor) {
            return true;
        }
        const WindowState* state = FindWindowState(up);
        if (state == nullptr) {
            return false;
        }
        up = state->parent;
    }
    return false;
}

bool isPushButton(const WindowState& state) {
    // The type is a number in the low four bits, not a set of flags: BS_AUTOCHECKBOX (3) contains
    // the bit of BS_DEFPUSHBUTTON (1), so the whole masked value is compared.
    const unsigned type = state.style & BS_TYPEMASK;
    return state.cls == WindowClass::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

void sendCommand(const WindowState& dialog, int id, WindowHandle control) {
    SendMessage(dialog.handle, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                control.toLParam());
}

// Enter: the focused push button, else the default push button, else IDOK.
void pressEnter(const WindowState& dialog) {
    if (const WindowState* focus = FindWindowState(dialog.focus);
        focus != nullptr && isPushButton(*focus) && focus->enabled) {
        sendCommand(dialog, focus->id, focus->handle);
        return;
    }
    for (const WindowHandle child : dialog.children) {
        const WindowState* state = FindWindowState(child);
        if (state != nullptr && state->cls == WindowClass::Button &&
            (state->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            if (state->enabled) {
                sendCommand(dialog, state->id, child);
            }
            // A disabled default button still ends the search, so Enter then does nothing instead
            // of falling back to IDOK.
            return;
        }
    }
    sendCommand(dialog, IDOK, detail::findChild(dialog, IDOK));
}

} // namespace

bool IsDialogMessage(WindowHandle dialog, const Msg& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN) ||
        !isSelfOrDescendant(msg.hwnd, dialog)) {
        return false;
    }
    const WindowState* state = FindWindowState(dialog);
    if (state == nullptr || !state->enabled) {
        return false;
    }
    if (msg.wParam == VK_ESCAPE) {
        sendCommand(*state, IDCANCEL, detail::findChild(*state, IDCANCEL));
    } else {
        pressEnter(*state);
    }
    return true;
}

bool RunModalLoop(const std::function<bool()>& done, std::optional<TimePoint> deadline,
                  WindowHandle dialog) {
    const auto queue = MessageQueue::current();
    Backend& backend = CurrentBackend();
    for (;;) {
        if (done && done()) {
            return true;
        }
        Msg msg;
        if (queue->peek(msg, true)) {
            if (!dialog || !IsDialogMessage(dialog, msg)) {
                SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            }
            continue;
        }
        // The calls served inside peek may have ended the loop.
        if (done && done()) {
            return true;
        }
        if (deadline && backend.now() >= *deadline) {
            return false;
        }
        // A return from wait() does not mean that a message came: a wake or the deadline ends it
        // too, so the loop goes round and tests everything again.
        queue->wait(deadline);
    }
}

} // namespace platform::ui
