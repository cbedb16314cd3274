// CPU time of a reader thread blocked in SerialDevice::waitReadable() on an idle line, measured
// with the thread's own CPU clock, over about two seconds each:
//   idle       the line is open and silent; the reader waits for input;
//   hung up    the other side has gone; the reader ignores HangUp and keeps calling the wait.
// Target: under 1 % of a core.
//
// Usage: serial_idle_wait [seconds]   (default 2)

#include "platform/serial/SerialDevice.h"
#include "support/PtyPair.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Wait = platform::SerialDevice::WaitResult;

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Figures {
    double wallSeconds;
    double cpuSeconds;
    long waits;
};

// Runs a reader that loops until Interrupted, reading whatever comes and going on after HangUp;
// interrupts it after the given time.
Figures Measure(platform::SerialDevice& device, double seconds) {
    Figures figures{};
    const auto start = Clock::now();
    std::thread reader([&] {
        const double cpuStart = ThreadCpuSeconds();
        std::uint8_t buf[64];
        for (;;) {
            ++figures.waits;
            const Wait result = device.waitReadable();
            if (result == Wait::Interrupted || result == Wait::Error) {
                break;
            }
            std::size_t got = 0;
            device.read(buf, got);
        }
        figures.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    device.interrupt();
    reader.join();
    figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return figures;
}

bool Report(const char* name, const Figures& f) {
    const double percent = 100.0 * f.cpuSeconds / f.wallSeconds;
    std::printf("%-8s wall %.3f s, reader CPU %.6f s = %.4f %% of a core, %ld waits  %s\n", name,
                f.wallSeconds, f.cpuSeconds, percent, f.waits, percent < 1.0 ? "ok" : "OVER 1 %");
    return percent < 1.0;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    bool ok = true;
    {
        test_support::PtyPair pty;
        platform::SerialDevice device;
        if (!pty.ok() || !device.open(pty.slavePath(), 230400).ok()) {
            std::fprintf(stderr, "cannot open a pseudo-terminal\n");
            return 2;
        }
        ok = Report("idle", Measure(device, seconds)) && ok;
        device.close();
        if (!device.open(pty.slavePath(), 230400).ok()) {
            return 2;
        }
        pty.closeMaster();
        ok = Report("hung up", Measure(device, seconds)) && ok;
    }
    return ok ? 0 : 1;
}
