#include "cli/StopSignals.h"

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <utility>

namespace cli {

namespace {

// The numbers Linux gives these signals, so that the exit statuses are the same (129, 143).
constexpr int kHangUp = 1;
constexpr int kTerminate = 15;

// The console control handler runs on a thread the system starts, and knows no object: it leaves
// the event here for the one StopSignals of the process, whose watcher takes it.
std::mutex g_mutex;
std::condition_variable g_changed;
int g_pending = 0;
bool g_watching = false;
bool g_finishing = false;

BOOL WINAPI OnConsoleControl(DWORD type) {
    int signal = SIGINT;
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        signal = SIGINT;
        break;
    case CTRL_CLOSE_EVENT:
        signal = kHangUp;
        break;
    default:
        signal = kTerminate;
        break;
    }
    {
        const std::lock_guard lock(g_mutex);
        if (!g_watching) {
            return FALSE; // the default: the process ends
        }
        if (g_pending == 0) {
            g_pending = signal;
        }
    }
    g_changed.notify_all();
    return TRUE;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    {
        const std::lock_guard lock(g_mutex);
        g_pending = 0;
        g_finishing = false;
        g_watching = true;
    }
    if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        const std::lock_guard lock(g_mutex);
        g_watching = false;
        m_error = EINVAL;
        return;
    }
    m_thread = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    Finish();
    if (m_error == 0) {
        ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    }
    const std::lock_guard lock(g_mutex);
    g_watching = false;
}

void StopSignals::Finish() {
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(g_mutex);
            g_finishing = true;
        }
        g_changed.notify_all();
        m_thread.join();
    }
    // An event that came after the watch ended still counts for the exit status.
    Take();
}

bool StopSignals::Take() {
    int signal = 0;
    {
        const std::lock_guard lock(g_mutex);
        signal = g_pending;
    }
    int none = 0;
    return signal != 0 && m_received.compare_exchange_strong(none, signal);
}

const char* StopSignals::Name(int signal) {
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

void StopSignals::Watch() {
    {
        std::unique_lock lock(g_mutex);
        g_changed.wait(lock, [] { return g_pending != 0 || g_finishing; });
        if (g_pending == 0) {
            return;
        }
    }
    if (Take()) {
        m_onStop();
    }
}

} // namespace cli
