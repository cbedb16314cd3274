#include "diagnosis/StopSignals.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

namespace cli {

namespace {

// The numbers Linux gives these signals, so that the exit statuses are the same (129, 143).
constexpr int kHangUp = 1;
constexpr int kTerminate = 15;

int SignalFor(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
        return kHangUp;
    default: // log-off, shut-down
        return kTerminate;
    }
}

// The console control handler runs on a thread the system starts and knows no object: the one
// StopSignals of the process keeps its state here. The events live as long as the process, so a
// handler still running while the object goes away never touches a closed handle.
struct ConsoleStop {
    std::atomic<int> pending{0};
    std::atomic<bool> watching{false};
    // Manual-reset: a stop came (the handler sets it), the watch is to end (finish()), the command
    // is done with the port and its messages (the destructor).
    HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finishing = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

ConsoleStop& TheConsoleStop() {
    static ConsoleStop state;
    return state;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    ConsoleStop& state = TheConsoleStop();
    if (!state.watching.load()) {
        return FALSE; // the default: the process ends
    }
    int none = 0;
    state.pending.compare_exchange_strong(none, SignalFor(event));
    ::SetEvent(state.stop);
    // Ctrl-C and Ctrl-Break leave the process running, and the upload stops at its next step. For
    // a closed console, a log-off or a shut-down the system ends the process as soon as this
    // returns: it returns once the command has stopped, released the port and said so (or when
    // the system's own time-out, 5 s for a closed console, ends the process first).
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        ::WaitForSingleObject(state.done, INFINITE);
    }
    return TRUE;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    ConsoleStop& state = TheConsoleStop();
    if (state.stop == nullptr || state.finishing == nullptr || state.done == nullptr) {
        error_ = ENOMEM;
        return;
    }
    state.pending.store(0);
    ::ResetEvent(state.stop);
    ::ResetEvent(state.finishing);
    ::ResetEvent(state.done);
    state.watching.store(true);
    if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        state.watching.store(false);
        error_ = EINVAL;
        return;
    }
    thread_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
    finish();
    if (error_ != 0) {
        return;
    }
    ConsoleStop& state = TheConsoleStop();
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    state.watching.store(false);
    ::SetEvent(state.done);
}

void StopSignals::finish() {
    if (thread_.joinable()) {
        ::SetEvent(TheConsoleStop().finishing);
        thread_.join();
    }
    // An event that came after the watch ended still counts for the exit status.
    take();
}

bool StopSignals::take() {
    const int signal = TheConsoleStop().pending.load();
    int none = 0;
    return signal != 0 && received_.compare_exchange_strong(none, signal);
}

const char* StopSignals::name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case kTerminate:
        return "SIGTERM";
    case kHangUp:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void StopSignals::watch() {
    ConsoleStop& state = TheConsoleStop();
    // Finishing first: a stop that comes as the command ends is only remembered, as on Linux.
    const HANDLE events[2] = {state.finishing, state.stop};
    if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 && take()) {
        onStop_();
    }
}

} // namespace cli
