// Uploads of 1 MiB images through the tolvane binary to dovrik-sim, paced like serial lines and
// unpaced. For each: the upload's wall time against the line-rate floor, tolvane's CPU time and
// its peak memory, each against its target.
//
// Usage: tolvane_bench_upload [--quick]   (--quick: 128 KiB images instead of 1 MiB)
// The binaries are the ones this build made, or those named by TOLVANE_BIN and DOVRIK_SIM_BIN.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/TestImage.h"
#include "support/ChildProcess.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The settle delay both procedures make once before their first data (SRAM after the load
// packet, QSPI before the first application block).
constexpr double kSettleSeconds = 0.5;
constexpr double kWallTarget = 0.02;        // within 2 % of the floor
constexpr double kCpuTarget = 0.02;         // under 2 % of the wall time
constexpr long kMemorySlackKiB = 16 * 1024; // image size + 16 MiB

std::string Binary(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// A number from the emulator's "exit ... rx=N tx=M ..." line.
std::optional<std::uint64_t> ExitField(const std::vector<std::string>& log, std::string_view key) {
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
        if (!line->starts_with("exit ")) {
            continue;
        }
        const std::string needle = " " + std::string(key) + "=";
        const std::size_t at = line->find(needle);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::strtoull(line->c_str() + at + needle.size(), nullptr, 10);
    }
    return std::nullopt;
}

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Case {
    const char* name;
    const char* target;
    e2e::TestImage image;
};

bool RunOne(const std::string& tolvane, const Case& c, std::uint32_t baud,
            const std::filesystem::path& image) {
    // The emulator ends by itself after the final packet, so its byte counts are complete.
    std::vector<std::string> simArgs{"--exit-after-upload"};
    if (baud != 0) {
        simArgs.insert(simArgs.end(), {"--pace", std::to_string(baud)});
    }
    test_support::SimProcess sim(simArgs);
    if (!sim.started()) {
        std::fprintf(stderr, "dovrik-sim did not start: %s\n", sim.error().c_str());
        return false;
    }

    // The upload proper runs from its banner (the first trace bytes) to its success line; the
    // process around it also opens the dialog and the port, and closes them.
    std::optional<Clock::time_point> traceStart;
    std::optional<Clock::time_point> traceEnd;
    std::string seen;
    test_support::ChildOptions options;
    options.onOutput = [&](std::string_view chunk) {
        const auto now = Clock::now();
        if (!traceStart) {
            traceStart = now;
        }
        seen += chunk;
        if (!traceEnd && seen.find("upload success \n") != std::string::npos) {
            traceEnd = now;
        }
    };
    const std::string rate = baud != 0 ? std::to_string(baud) : "230400";
    const test_support::ChildResult run =
        test_support::RunChild(tolvane,
                               {tolvane, "upload", "--port", sim.slavePath(), "--baud", rate,
                                "--target", c.target, image.string()},
                               std::chrono::minutes(10), options);
    // An emulator still running has not seen the final packet: the figures stand, the device
    // just never completed.
    const bool deviceDone = sim.waitExit(std::chrono::seconds(5)).has_value();
    if (!deviceDone) {
        sim.stop();
    }
    if (!run.exited() || run.exitCode != 0 || !traceStart || !traceEnd) {
        std::fprintf(stderr, "%s upload failed (exit %d, signal %d):\n%s\n", c.name, run.exitCode,
                     run.signal, run.err.c_str());
        return false;
    }

    const std::vector<std::string> log = sim.logLines();
    const std::uint64_t rx = ExitField(log, "rx").value_or(0);
    const std::uint64_t tx = ExitField(log, "tx").value_or(0);
    // Every byte both ways takes ten bit times on the line; the answers travel while the host
    // waits for them, so their time adds to the floor as the data's does.
    const double lineSeconds =
        baud != 0 ? static_cast<double>(rx + tx) * 10.0 / static_cast<double>(baud) : 0.0;
    const double floor = lineSeconds + kSettleSeconds;
    const double upload = Seconds(*traceEnd - *traceStart).count();
    const double process = Seconds(run.wall).count();
    const double cpu = CpuSeconds(run.usage);
    const long peakKiB = run.usage.ru_maxrss;
    const long imageKiB = static_cast<long>(c.image.Bytes().size() / 1024);

    const double over = (upload - floor) / floor;
    const double cpuShare = cpu / process;
    const bool wallOk = over <= kWallTarget;
    const bool cpuOk = cpuShare < kCpuTarget;
    const bool memoryOk = peakKiB < imageKiB + kMemorySlackKiB;
    std::printf("%-5s %-8s %9llu %6llu %8.3f %8.3f %+7.2f%% %s %8.3f %7.3f %6.2f%% %s %7ld %s%s\n",
                c.name, baud != 0 ? std::to_string(baud).c_str() : "unpaced",
                static_cast<unsigned long long>(rx), static_cast<unsigned long long>(tx), floor,
                upload, over * 100.0, wallOk ? "ok  " : "MISS", process, cpu, cpuShare * 100.0,
                cpuOk ? "ok  " : "MISS", peakKiB, memoryOk ? "ok" : "MISS",
                deviceDone ? "" : "  (the device never saw the final packet)");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";
    const std::uint32_t size = quick ? 128u * 1024u : 1024u * 1024u;
    const std::string tolvane = Binary("TOLVANE_BIN", TOLVANE_DEFAULT_BIN);

    const TempDir temp("tolvane-bench");
    const std::filesystem::path& dir = temp.path();

    // The QSPI image carries a PKA block, so that both of its phases run; its payload is the
    // same size as the SRAM image's.
    const std::vector<Case> cases{
        {"sram", "sram", e2e::SramImage(size, size)},
        {"qspi", "qspi", e2e::QspiPkaImage(size - 2 * e2e::kQspiBlock)},
    };
    for (const Case& c : cases) {
        c.image.Write(dir / (std::string(c.name) + ".img"));
    }

    std::printf("image payload %u bytes; floor = (rx + tx) x 10 / baud + %.1f s settle\n", size,
                kSettleSeconds);
    std::printf("%-5s %-8s %9s %6s %8s %8s %8s %s %8s %7s %7s %s %7s\n", "image", "line", "rx B",
                "tx B", "floor s", "upload s", "over", "    ", "wall s", "cpu s", "cpu", "    ",
                "rss KiB");
    bool ok = true;
    for (const std::uint32_t baud : {230400u, 921600u, 0u}) {
        for (const Case& c : cases) {
            ok = RunOne(tolvane, c, baud, dir / (std::string(c.name) + ".img")) && ok;
        }
    }
    std::printf("targets: upload within %.0f %% of the floor; cpu under %.0f %% of the process's "
                "wall time; peak rss under image + %ld MiB\n",
                kWallTarget * 100, kCpuTarget * 100, kMemorySlackKiB / 1024);
    return ok ? 0 : 1;
}
