#include "platform/ui/WindowRegistry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"

namespace platform::ui {

namespace {

// The table's shared reference keeps a state alive between messages. Handles come from a counter
// that starts at 1 and only counts up.
struct Registry {
    std::mutex mutex;
    std::unordered_map<WindowHandle, std::shared_ptr<WindowState>> windows;
    std::uint64_t next = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

Brush defaultBrush(UINT ctlColorMessage) {
    return ctlColorMessage == WM_CTLCOLOREDIT || ctlColorMessage == WM_CTLCOLORLISTBOX
               ? Brush::Solid(RGB(255, 255, 255))
               : Brush::Solid(RGB(240, 240, 240));
}

} // namespace

Rect WindowState::clientRect() const {
    // Clamped at 0, so a window smaller than its frame has an empty client area: width 4 with a
    // frame of 3 on both sides gives 0, not -2.
    const int width = std::max(0, rect.Width() - frame.left - frame.right);
    const int height = std::max(0, rect.Height() - frame.top - frame.bottom);
    return Rect{0, 0, width, height};
}

// Adds up offsets through the chain of parents. A top-level window at (100, 100) with a frame of 3
// left and 26 top starts its client area at (103, 126); a frameless child at (10, 20) in it starts
// at (113, 146).
Point WindowState::clientOrigin() const {
    Point origin{rect.left + frame.left, rect.top + frame.top};
    if (parent) {
        if (const auto p = detail::lookup(parent)) {
            const Point parentOrigin = p->clientOrigin();
            origin.x += parentOrigin.x;
            origin.y += parentOrigin.y;
        }
    }
    return origin;
}

WindowState* FindWindowState(WindowHandle handle) {
    const auto state = detail::lookup(handle);
    // destroyWindow runs on the owning thread only, so there a raw pointer stays good until the
    // caller runs something that may destroy the window. Look it up again after sending messages.
    if (!state || !state->queue || !state->queue->isOwnerThread()) {
        return nullptr;
    }
    return state.get(); // the registry keeps it alive until the window is destroyed
}

namespace detail {

WindowHandle registerWindow(const std::shared_ptr<WindowState>& state) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        // The handle is set before the state enters the table, so no other thread can find a state
        // without it.
        state->handle = WindowHandle(r.next++);
        r.windows.emplace(state->handle, state);
    }
    state->queue->addWindow(state);
    return state->handle;
}

std::shared_ptr<WindowState> lookup(WindowHandle handle) {
    if (!handle) {
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.windows.find(handle);
    return it == r.windows.end() ? nullptr : it->second;
}

void forgetQueueWindows(const MessageQueue& queue) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.windows,
                  [&](const auto& entry) { return entry.second->queue.get() == &queue; });
}

// Calls f directly on the owning thread, where waiting for the queue would mean waiting for
// itself. From another thread the queue carries the call, and its 1 or 0 becomes the result.
bool withWindow(WindowHandle handle, const std::function<void(WindowState&)>& f) {
    const auto state = lookup(handle);
    if (!state) {
        return false;
    }
    const auto queue = state->queue;
    if (queue->isOwnerThread()) {
        f(*state);
        return true;
    }
    return queue->callForWindow(handle, [&]() -> LRESULT {
        // The window may have been destroyed while the call waited in the queue, so it is looked
        // up afresh.
        const auto live = lookup(handle);
        if (!live) {
            return 0;
        }
        f(*live);
        return 1;
    }) != 0;
}

LRESULT deliver(const std::shared_ptr<WindowState>& state, UINT message, WPARAM wParam,
                LPARAM lParam) {
    // The parameter is only a reference, and its owner may let go while the procedure runs, for
    // instance when WM_CLOSE destroys the window. This copy holds the state until the return.
    const std::shared_ptr<WindowState> keep = state;
    if (keep->procedure == nullptr) {
        return defWindowProc(*keep, message, wParam, lParam);
    }
    return keep->procedure->WindowProc(*keep, message, wParam, lParam);
}

bool destroyWindow(WindowHandle handle) {
    const auto state = lookup(handle);
    if (!state || !state->queue->isOwnerThread() || state->destroying) {
        return false;
    }
    // Set before WM_DESTROY is delivered, so a handler that destroys the window again gets false
    // instead of starting a second round.
    state->destroying = true;
    deliver(state, WM_DESTROY, 0, 0);
    // Loops over a copy because each child erases itself from this window's list as it goes.
    for (const WindowHandle child : std::vector<WindowHandle>(state->children)) {
        destroyWindow(child);
    }
    // A parent being destroyed is still in the table here, since it leaves only after its
    // children. Focus is cleared so that the dialog does not keep a dead handle.
    if (const auto parent = lookup(state->parent)) {
        std::erase(parent->children, handle);
        if (parent->focus == handle) {
            parent->focus = WindowHandle();
        }
    }
    state->queue->removeWindow(handle);
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.windows.erase(handle);
    }
    // From here lookup no longer finds the window, but the local reference still holds the state
    // for the back end's last look. The procedure hears of the end last.
    if (Backend* backend = InstalledBackend()) {
        backend->windowDestroyed(*state);
    }
    if (state->procedure != nullptr) {
        state->procedure->WindowGone(handle);
    }
    return true;
}

void notifyChanged(const WindowState& state, WindowChange change) {
    if (Backend* backend = InstalledBackend()) {
        backend->windowChanged(state, change);
    }
}

void invalidate(WindowState& state, const Rect* rect, bool erase) {
    const Rect client = state.clientRect();
    Rect area = client;
    if (rect != nullptr) {
        // Clips to the client area: in a 200 by 100 client, {150, 50, 300, 80} becomes {150, 50,
        // 200, 80}. A rectangle wholly outside leaves nothing to mark.
        area = Rect{std::max(rect->left, client.left), std::max(rect->top, client.top),
                    std::min(rect->right, client.right), std::min(rect->bottom, client.bottom)};
    }
    if (area.IsRectEmpty()) {
        return;
    }
    state.updateRect = UnionRect(state.updateRect, area);
    // Once one caller has asked for erasing, a later call without it does not withdraw the
    // request.
    state.eraseOnPaint = state.eraseOnPaint || erase;
}

bool acceptsInput(const WindowState& state) {
    if (!state.enabled) {
        return false;
    }
    // An ancestor that is no longer in the table counts as disabled.
    for (WindowHandle up = state.parent; up;) {
        const auto parent = lookup(up);
        if (!parent || !parent->enabled) {
            return false;
        }
        up = parent->parent;
    }
    return true;
}

// Searches direct children in creation order, so the first of several with the same id wins.
WindowHandle findChild(const WindowState& parent, int id) {
    for (const WindowHandle child : parent.children) {
        if (const auto state = lookup(child); state && state->id == id) {
            return child;
        }
    }
    return WindowHandle();
}

LRESULT defWindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        self.text = text != nullptr ? text : "";
        notifyChanged(self, WindowChange::Text);
        return 1;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0) {
            return 0;
        }
        const std::size_t count = std::min<std::size_t>(self.text.size(), wParam - 1);
        std::memcpy(buffer, self.text.data(), count);
        buffer[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(self.text.size());
    case WM_SETICON: {
        Icon& slot = wParam == ICON_BIG ? self.bigIcon : self.smallIcon;
        const Icon previous = slot;
        slot = Icon::fromParam(lParam);
        notifyChanged(self, WindowChange::Icon);
        return previous.toLResult();
    }
    case WM_GETICON:
        return (wParam == ICON_BIG ? self.bigIcon : self.smallIcon).toLResult();
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0u) {
        case SC_CLOSE:
            SendMessage(self.handle, WM_CLOSE);
            break;
        case SC_MINIMIZE:
        case SC_RESTORE: {
            const bool iconic = (wParam & 0xFFF0u) == SC_MINIMIZE;
            if (self.iconic != iconic) {
                self.iconic = iconic;
                notifyChanged(self, WindowChange::Iconic);
                invalidate(self, nullptr, true);
            }
            break;
        }
        default:
            break;
        }
        return 0;
    case WM_CLOSE:
        destroyWindow(self.handle);
        return 0;
    case WM_PAINT: {
        PaintDC dc{Window(self.handle)};
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // As the system's default processing does: the text is drawn on the brush's colour, so
        // that a control without colours of its own shows its parent's background, not the
        // context's white.
        const Brush brush = defaultBrush(message);
        if (DeviceContext* dc = DeviceContext::FromHandle(wParam); dc != nullptr) {
            dc->SetTextColor(RGB(0, 0, 0));
            dc->SetBkColor(brush.color());
        }
        return brush.toLResult();
    }
    default:
        return 0;
    }
}

} // namespace detail
} // namespace platform::ui
