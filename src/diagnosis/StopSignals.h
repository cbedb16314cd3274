#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/UniqueFd.h"

namespace cli {

// SIGINT, SIGTERM and SIGHUP as requests to stop, taken by a thread instead of a handler: the
// signals are blocked in the calling thread (and so in every thread started after it) and read
// from a signalfd, so that the work they trigger runs in ordinary code. Construct it before
// any other thread starts. Signals that came before it was built and are still pending (the
// caller started with them blocked) are taken at once, in the constructor. It also ignores
// SIGPIPE: a reader of the trace that goes away (`tolvane upload ... | head`) must not kill the
// process half way through an upload; the trace is then lost, the upload goes on. SIGXFSZ
// likewise: a trace beyond the file size limit fails with EFBIG instead of ending the process.
// On Windows the console's Ctrl-C and Ctrl-Break stand for SIGINT, closing the console for
// SIGHUP, log-off and shut-down for SIGTERM; a console control handler takes them. Windows ends
// the process when the handler returns from the last three, so there it returns only once this
// object is destroyed: the command has stopped, released the port and said so by then.
class StopSignals {
public:
    // onStop runs once, on the first stop signal, on the watching thread or in the constructor.
    explicit StopSignals(std::function<void()> onStop);
    // Finish(), and the descriptors are closed; the signals stay blocked.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // 0 when it works; otherwise the errno value of the set-up that failed, and the signals
    // keep their default actions.
    int error() const { return m_error; }
    // Stops the watching thread and takes the signals pending by now without acting on them:
    // they are only remembered for received(). The signals stay blocked, so a later one is
    // not acted on either.
    void Finish();

    // The first stop signal received, or 0.
    int received() const { return m_received.load(); }

    // The exit status of a process ended by signal: 128 + its number (130, 143, 129).
    static int ExitStatusFor(int signal) { return 128 + signal; }
    // "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
    static const char* Name(int signal);

private:
    void Watch();
    // Reads what the signal descriptor holds; true when it held the first stop signal.
    bool Take();

    std::function<void()> m_onStop;
    std::atomic<int> m_received{0};
    int m_error = 0;
    platform::UniqueFd m_signalFd;
    platform::UniqueFd m_wakeFd;
    std::thread m_thread;
};

} // namespace cli
