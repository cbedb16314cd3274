#include "platform/ui/win32/NativePump.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/ui/win32/NativeDialogs.h"

namespace platform::ui::win32 {

namespace {

constexpr UINT kServeMessage = WM_APP + 1;
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr UINT_PTR kPollTimer = 2;
// How often a test's hand looks at an open box.
constexpr UINT kPollMs = 10;
constexpr wchar_t kWindowClass[] = L"TolvaneQueuePump";

LRESULT CALLBACK PumpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kServeMessage || message == WM_TIMER) {
        if (auto* pump =
                reinterpret_cast<NativePump*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            pump->onWindowMessage(message, wParam);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND Hwnd(void* window) {
    return static_cast<HWND>(window);
}

// Pops a native level however the loop ends.
class NativeLevel {
public:
    explicit NativeLevel(NativePump& pump) : pump_(pump) { pump_.enterNative(); }
    ~NativeLevel() { pump_.leaveNative(); }
    NativeLevel(const NativeLevel&) = delete;
    NativeLevel& operator=(const NativeLevel&) = delete;

private:
    NativePump& pump_;
};

} // namespace

NativePump::NativePump(NativeInput& input, NativeDialogs& dialogs)
    : input_(input), dialogs_(dialogs) {
    event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = PumpWindowProc;
    cls.hInstance = instance;
    cls.lpszClassName = kWindowClass;
    ::RegisterClassExW(&cls); // fails harmlessly when a pump registered it before
    const HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, instance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
}

NativePump::~NativePump() {
    ::SetWindowLongPtrW(Hwnd(window_), GWLP_USERDATA, 0);
    ::DestroyWindow(Hwnd(window_));
    ::CloseHandle(event_);
}

void NativePump::notify() {
    ::SetEvent(event_);
    // One posted request covers every notification until the UI thread takes it.
    if (nativeDepth_.load() > 0 && !servePosted_.exchange(true)) {
        ::PostMessageW(Hwnd(window_), kServeMessage, 0, 0);
    }
}

void NativePump::wait(std::optional<long long> timeoutMs) {
    const DWORD timeout =
        timeoutMs ? static_cast<DWORD>(std::clamp<long long>(*timeoutMs, 0, INFINITE - 1))
                  : INFINITE;
    // MWMO_INPUTAVAILABLE: input that came before the wait and was seen but not taken wakes
    // it too.
    ::MsgWaitForMultipleObjectsEx(1, &event_, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    dispatch();
}

void NativePump::dispatchPending() {
    if (nativeDepth_.load() > 0) {
        return;
    }
    dispatch();
}

void NativePump::dispatch() {
    // A procedure reached from here may peek the layer's queue, which comes back here: the
    // outer round delivers what is left.
    if (dispatching_) {
        return;
    }
    dispatching_ = true;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Not ours to take: the loop that waits for it sees it again.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!dialogs_.takeInput(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    dispatching_ = false;
}

void NativePump::runNativeModal(const std::function<void()>& body,
                                const std::function<bool()>& poll) {
    NativeLevel level(*this);
    // What came before the loop starts is served from its first round on.
    servePosted_.store(true);
    ::PostMessageW(Hwnd(window_), kServeMessage, 0, 0);
    const std::function<bool()> outerPoll = std::exchange(poll_, poll);
    if (poll_) {
        ::SetTimer(Hwnd(window_), kPollTimer, kPollMs, nullptr);
    }
    body();
    poll_ = outerPoll;
    if (!poll_) {
        ::KillTimer(Hwnd(window_), kPollTimer);
    }
}

void NativePump::enterNative() {
    nativeDepth_.fetch_add(1);
}

void NativePump::leaveNative() {
    if (nativeDepth_.fetch_sub(1) == 1) {
        ::KillTimer(Hwnd(window_), kDeadlineTimer);
    }
    // The level below (the layer's own wait) takes the queue from here.
    ::SetEvent(event_);
}

void NativePump::armDeadline(std::optional<long long> dueInMs) {
    if (!dueInMs || nativeDepth_.load() == 0) {
        ::KillTimer(Hwnd(window_), kDeadlineTimer);
        return;
    }
    ::SetTimer(Hwnd(window_), kDeadlineTimer,
               static_cast<UINT>(std::clamp<long long>(*dueInMs, USER_TIMER_MINIMUM, 0x7FFFFFFF)),
               nullptr);
}

void NativePump::onWindowMessage(unsigned message, std::uintptr_t wParam) {
    if (message == WM_TIMER && wParam == kPollTimer) {
        if (poll_ && poll_()) {
            poll_ = nullptr;
            ::KillTimer(Hwnd(window_), kPollTimer);
        }
        return;
    }
    if (message == kServeMessage) {
        servePosted_.store(false);
    }
    serve();
}

void NativePump::serve() {
    // Only inside a native loop, and not from within itself (a handler that peeks lands here
    // again through the native loop's dispatch).
    // A box opened while serving is a level of its own, served from its loop.
    const int level = nativeDepth_.load();
    if (level == 0 || servingLevel_ >= level) {
        return;
    }
    const int outer = std::exchange(servingLevel_, level);
    input_.serveQueue();
    servingLevel_ = outer;
}

} // namespace platform::ui::win32
