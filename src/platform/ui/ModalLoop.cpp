#include "platform/ui/ModalLoop.h"

#include <algorithm>
#include <vector>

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

bool isAutoRadio(const WindowState& state) {
    return state.cls == WindowClass::Button && (state.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

bool isArrow(WPARAM key) {
    return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

// An arrow key on the focused automatic radio button moves the choice to the next (Right,
// Down) or previous (Left, Up) one of its group that takes input, round the group's end: it
// gets the focus and is checked, as a click does. The group is the controls from the one
// that starts it (WS_GROUP) to the next one that starts another.
bool moveRadioChoice(const WindowState& dialog, WPARAM key) {
    const WindowState* focus = FindWindowState(dialog.focus);
    if (focus == nullptr || !isAutoRadio(*focus)) {
        return false;
    }
    const std::vector<WindowHandle>& children = dialog.children;
    const auto at = std::find(children.begin(), children.end(), focus->handle);
    if (at == children.end()) {
        return false;
    }
    auto first = at;
    for (; first != children.begin(); --first) {
        const WindowState* state = FindWindowState(*first);
        if (state != nullptr && (state->style & WS_GROUP) != 0) {
            break;
        }
    }
    std::vector<WindowHandle> radios;
    for (auto it = first; it != children.end(); ++it) {
        const WindowState* state = FindWindowState(*it);
        if (state == nullptr) {
            continue;
        }
        if (it != first && (state->style & WS_GROUP) != 0) {
            break;
        }
        if (isAutoRadio(*state) &&
            (state->handle == focus->handle || (state->enabled && state->visible))) {
            radios.push_back(state->handle);
        }
    }
    const auto self = std::find(radios.begin(), radios.end(), focus->handle);
    const std::size_t index = static_cast<std::size_t>(self - radios.begin());
    const bool forward = key == VK_RIGHT || key == VK_DOWN;
    const std::size_t next =
        forward ? (index + 1) % radios.size() : (index + radios.size() - 1) % radios.size();
    if (radios[next] != focus->handle) {
        SendMessage(radios[next], BM_CLICK);
    }
    return true;
}

} // namespace

bool IsDialogMessage(WindowHandle dialog, const Msg& msg) {
    if (msg.message != WM_KEYDOWN ||
        (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN && !isArrow(msg.wParam)) ||
        !isSelfOrDescendant(msg.hwnd, dialog)) {
        return false;
    }
    const WindowState* state = FindWindowState(dialog);
    if (state == nullptr || !state->enabled) {
        return false;
    }
    if (isArrow(msg.wParam)) {
        return moveRadioChoice(*state, msg.wParam);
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
