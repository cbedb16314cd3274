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
    // finish(), and the descriptors are closed; the signals stay blocked.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // 0 when it works; otherwise the errno value of the set-up that failed, and the signals
    // keep their default actions.
    int error() const { return error_; }
    // Stops the watching thread and takes the signals pending by now without acting on them:
    // they are only remembered for received(). The signals stay blocked, so a later one is
    // not acted on either.
    void finish();

    // The first stop signal received, or 0.
    int received() const { return received_.load(); }

    // The exit status of a process ended by signal: 128 + its number (130, 143, 129).
    static int exitStatusFor(int signal) { return 128 + signal; }
    // "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
    static const char* name(int signal);

private:
    void watch();
    // Reads what the signal descriptor holds; true when it held the first stop signal.
    bool take();

    std::function<void()> onStop_;
    std::atomic<int> received_{0};
    int error_ = 0;
    platform::UniqueFd signalFd_;
    platform::UniqueFd wakeFd_;
    std::thread thread_;
};

} // namespace cli
