// The command line's own cost: wall time and peak memory of `tolvane --version` and
// `tolvane ports` (medians over many runs), and tolvane's CPU share of an unpaced 4 MiB QSPI
// upload to dovrik-sim. With strace on the PATH, one more upload runs under `strace -c -f`
// and its counts of the calls that show waiting and writing are printed.
//
// Usage: tolvane_bench_cli [--runs N]   (N start-ups of each command, default 21; 9 uploads)
// The binaries are the ones this build made, or those named by TOLVANE_BIN and DOVRIK_SIM_BIN.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/TestImage.h"
#include "support/ChildProcess.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using Seconds = std::chrono::duration<double>;

// The targets only choose between "ok" and "MISS" in the printed lines; a missed one leaves the
// exit status alone.
constexpr double kStartupWallTargetMs = 5.0;
constexpr long kStartupRssTargetKiB = 8 * 1024;
constexpr double kUploadCpuTarget = 0.10;
// Odd, so the median is a measured value: of 9 sorted figures, the one at index 4.
constexpr int kUploads = 9;
constexpr std::uint32_t kUploadBytes = 4u * 1024u * 1024u;

// A variable that is set but empty counts as unset, so the fallback applies to it too.
std::string Binary(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// User and system time added together: 1.25 s user and 0.05 s system give 1.30 s.
double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Takes its own copy, so sorting leaves the caller's order alone. The vector must not be empty, or
// the index is out of range; an even count gives the upper of the two middle values (index 2 of
// 4).
template <typename T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// args[0] is the program's own name, as in argv, so the label starts from args[1]. The first
// failing run ends the measurement without a figure; true means that every run exited with 0, even
// where a target was missed.
bool Startup(const std::string& tolvane, const std::vector<std::string>& args, int runs) {
    std::vector<double> wallMs;
    std::vector<long> rssKiB;
    std::string label = "tolvane";
    for (std::size_t i = 1; i < args.size(); ++i) {
        label += " " + args[i];
    }
    for (int run = 0; run < runs; ++run) {
        const test_support::ChildResult result =
            test_support::RunChild(tolvane, args, std::chrono::seconds(30));
        if (!result.exited() || result.exitCode != 0) {
            std::fprintf(stderr, "%s failed (exit %d, signal %d): %s\n", label.c_str(),
                         result.exitCode, result.signal, result.err.c_str());
            return false;
        }
        wallMs.push_back(Seconds(result.wall).count() * 1000.0);
        // Linux gives ru_maxrss in KiB and as a high-water mark, so it needs neither conversion
        // nor sampling during the run.
        rssKiB.push_back(result.usage.ru_maxrss);
    }
    const double wall = Median(wallMs);
    const long rss = Median(rssKiB);
    std::printf("%-18s wall %7.1f ms %s   peak rss %7ld KiB %s   (median of %d)\n", label.c_str(),
                wall, wall <= kStartupWallTargetMs ? "ok  " : "MISS", rss,
                rss <= kStartupRssTargetKiB ? "ok  " : "MISS", runs);
    return true;
}

// Shared by the timed and the traced upload, so that both run the same command. The program comes
// first, as its argv[0].
std::vector<std::string> UploadArgs(const std::string& tolvane, const std::string& port,
                                    const std::filesystem::path& image) {
    return {tolvane,  "upload",   "--port", port,          "--baud",
            "921600", "--target", "qspi",   image.string()};
}

// One unpaced upload; wall and CPU of the tolvane process.
bool Upload(const std::string& tolvane, const std::filesystem::path& image, double& wall,
            double& cpu) {
    // A fresh emulator for each upload. It has to be up before the arguments are built, since they
    // carry its port, and it stays in scope until the child has ended.
    test_support::SimProcess sim({"--exit-after-upload"});
    if (!sim.started()) {
        std::fprintf(stderr, "dovrik-sim did not start: %s\n", sim.error().c_str());
        return false;
    }
    const test_support::ChildResult run = test_support::RunChild(
        tolvane, UploadArgs(tolvane, sim.slavePath(), image), std::chrono::minutes(5));
    if (!run.exited() || run.exitCode != 0) {
        std::fprintf(stderr, "upload failed (exit %d, signal %d):\n%s\n", run.exitCode, run.signal,
                     run.err.c_str());
        return false;
    }
    // The outputs are set only on success; after a false return they keep what the caller put in.
    wall = Seconds(run.wall).count();
    cpu = CpuSeconds(run.usage);
    return true;
}

// The "calls" column of strace -c's summary, by system call name.
std::map<std::string, long> StraceCounts(const std::filesystem::path& summary) {
    // Stays empty if the summary cannot be opened, and each count then reads as 0.
    std::map<std::string, long> counts;
    std::ifstream in(summary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (words.size() >= 5 && std::isdigit(static_cast<unsigned char>(words[0][0])) != 0) {
            // The calls stand fourth with or without an errors column, and the name is last:
            // "45.00 0.001200 12 100 5 futex" stores 100 under futex. The heading and the dashed
            // rule fail the digit test; a total row that passes it is stored under a name nobody
            // looks up.
            counts[words.back()] = std::atol(words[3].c_str());
        }
    }
    return counts;
}

bool UploadUnderStrace(const std::string& strace, const std::string& tolvane,
                       const std::filesystem::path& image, const std::filesystem::path& summary) {
    test_support::SimProcess sim({"--exit-after-upload"});
    if (!sim.started()) {
        return false;
    }
    // -f takes in the threads and children of tolvane as well, and -o keeps the table apart from
    // the messages on stderr.
    std::vector<std::string> args{"strace", "-f", "-c", "-o", summary.string()};
    const std::vector<std::string> upload = UploadArgs(tolvane, sim.slavePath(), image);
    // The upload's own argv[0] becomes the command that strace starts.
    args.insert(args.end(), upload.begin(), upload.end());
    const test_support::ChildResult run =
        test_support::RunChild(strace, args, std::chrono::minutes(5));
    // strace ends with the exit status of the command it traced, so 0 stands for a good upload
    // too.
    return run.exited() && run.exitCode == 0;
}

// strace's path from PATH; empty when it is not installed.
std::string FindStrace() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry means the current directory: ":/usr/bin" tries ./strace first.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/strace";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    int runs = 21;
    if (argc > 2 && std::string_view(argv[1]) == "--runs") {
        // Text that is no number reads as 0 and is raised to 1, which keeps Median's input from
        // being empty.
        runs = std::max(1, std::atoi(argv[2]));
    }
    const std::string tolvane = Binary("TOLVANE_BIN", TOLVANE_DEFAULT_BIN);
    bool ok = Startup(tolvane, {tolvane, "--version"}, runs);
    // Startup stands left of the && so that the second command is measured even when the first has
    // failed.
    ok = Startup(tolvane, {tolvane, "ports"}, runs) && ok;

    const TempDir temp("tolvane-bench-cli");
    const std::filesystem::path& dir = temp.path();
    const std::filesystem::path image = dir / "qspi.img";
    // Both phases run: a PKA block, the header block and the application.
    e2e::QspiPkaImage(kUploadBytes - 2 * e2e::kQspiBlock).Write(image);

    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> shares;
    for (int i = 0; i < kUploads; ++i) {
        double wall = 0.0;
        double cpu = 0.0;
        // One failure ends the series; the uploads gathered before it are still reported.
        if (!Upload(tolvane, image, wall, cpu)) {
            ok = false;
            break;
        }
        walls.push_back(wall);
        cpus.push_back(cpu);
        // The share is taken per upload, 0.3 s of CPU in 4.0 s being 0.075, and the median comes
        // later. The printed percentage can therefore differ from the printed CPU median over the
        // printed wall median.
        shares.push_back(cpu / wall);
    }
    if (!shares.empty()) {
        const double share = Median(shares);
        std::printf(
            "unpaced 4 MiB qspi wall %6.3f s   cpu %6.3f s = %5.1f %% of wall %s   (medians "
            "of %zu)\n",
            Median(walls), Median(cpus), share * 100.0, share <= kUploadCpuTarget ? "ok  " : "MISS",
            shares.size());
    }

    // This part is extra information: a missing strace or a failed traced upload prints a line but
    // does not touch ok.
    if (const std::string strace = FindStrace(); !strace.empty()) {
        const std::filesystem::path summary = dir / "strace.txt";
        if (UploadUnderStrace(strace, tolvane, image, summary)) {
            const auto counts = StraceCounts(summary);
            const auto count = [&](const char* name) {
                const auto found = counts.find(name);
                // A call that was never made has no row in the summary, hence 0.
                return found == counts.end() ? 0L : found->second;
            };
            std::printf("strace -c -f, one upload: sched_yield %ld  futex %ld  write %ld\n",
                        count("sched_yield"), count("futex"), count("write"));
        } else {
            std::printf("strace -c -f: the upload under strace failed\n");
        }
    } else {
        std::printf("strace not found: no system call counts\n");
    }
    std::printf("targets: start-up median <= %.0f ms and <= %ld MiB; upload cpu <= %.0f %% of "
                "wall\n",
                kStartupWallTargetMs, kStartupRssTargetKiB / 1024, kUploadCpuTarget * 100.0);
    // Reports whether the start-ups and the timed uploads ran, not whether they met the targets.
    return ok ? 0 : 1;
}
