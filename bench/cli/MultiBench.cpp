// Uploads to several boards at once: wall time of `tolvane upload` to four paced dovrik-sim
// emulators in one run against one upload to one, same image and rate. The target is a
// parallel run within 10 % of the single one's wall time (medians of the runs).
//
// Usage: tolvane_bench_multi [--runs N]   (default 5 of each, alternating)
// The binaries are the ones this build made, or those named by TOLVANE_BIN and DOVRIK_SIM_BIN.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/TestImage.h"
#include "support/ChildProcess.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using Seconds = std::chrono::duration<double>;

constexpr int kBoards = 4;
constexpr double kTargetRatio = 1.10;
// About 3 s on the line: long against the start-up of the children.
constexpr std::uint32_t kImageBytes = 64 * 1024;
const std::string kBaud = "230400";

std::string Binary(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One run of tolvane to `boards` fresh paced emulators; its wall time, or a negative value.
double TimedRun(const std::string& tolvane, const std::filesystem::path& image, int boards) {
    std::vector<std::unique_ptr<test_support::SimProcess>> sims;
    std::vector<std::string> args{tolvane, "upload", "--baud", kBaud};
    for (int i = 0; i < boards; ++i) {
        sims.push_back(
            std::make_unique<test_support::SimProcess>(std::vector<std::string>{"--pace", kBaud}));
        if (!sims.back()->started()) {
            std::fprintf(stderr, "dovrik-sim did not start: %s\n", sims.back()->error().c_str());
            return -1.0;
        }
        args.insert(args.end(), {"--port", sims.back()->slavePath()});
    }
    args.push_back(image.string());
    const test_support::ChildResult run =
        test_support::RunChild(tolvane, args, std::chrono::minutes(2));
    if (!run.exited() || run.exitCode != 0) {
        std::fprintf(stderr, "upload to %d failed (exit %d, signal %d):\n%s\n", boards,
                     run.exitCode, run.signal, run.err.c_str());
        return -1.0;
    }
    return Seconds(run.wall).count();
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc > 2 && std::string_view(argv[1]) == "--runs") {
        runs = std::max(1, std::atoi(argv[2]));
    }
    const std::string tolvane = Binary("TOLVANE_BIN", TOLVANE_DEFAULT_BIN);
    const TempDir temp("tolvane-bench-multi");
    const std::filesystem::path& dir = temp.path();
    const std::filesystem::path image = dir / "sram.img";
    e2e::SramImage(kImageBytes, kImageBytes).Write(image);

    // Alternating, so that a busy spell of the machine weighs on both alike.
    std::vector<double> single;
    std::vector<double> parallel;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        const double one = TimedRun(tolvane, image, 1);
        const double four = TimedRun(tolvane, image, kBoards);
        ok = one > 0.0 && four > 0.0;
        if (ok) {
            single.push_back(one);
            parallel.push_back(four);
        }
    }
    if (!ok) {
        return 1;
    }
    const double ratio = Median(parallel) / Median(single);
    std::printf("%u-byte SRAM image at %s baud: 1 board %.3f s, %d boards %.3f s = %.1f %% of "
                "one %s   (medians of %d)\n",
                kImageBytes, kBaud.c_str(), Median(single), kBoards, Median(parallel),
                ratio * 100.0, ratio <= kTargetRatio ? "ok  " : "MISS", runs);
    std::printf("target: %d boards within %.0f %% of one board's wall time\n", kBoards,
                (kTargetRatio - 1.0) * 100.0);
    return 0;
}
