// N uploads in a row through the tolvane binary to one dovrik-sim that misbehaves at random
// exchanges. Every upload must end as the fault plan says (exit 0, or 1 with the failure line),
// every successful one must leave exactly its image in the device's SRAM dump, and the emulator
// must end the run with the descriptors it started with and without growing memory.
//
// Usage: tolvane_soak_bench [--uploads N] [--seed S] [--fault-rate P]
//   N uploads (default 100), random seed S (default 1), a fault at each exchange with
//   probability P (default 0.15). Exit status 0 when every check held.
// A failed check prints the upload's messages and the emulator's log lines of that upload.
// The binaries are the ones this build made, or those named by TOLVANE_BIN and DOVRIK_SIM_BIN.
#include <dirent.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/TestImage.h"
#include "support/ChildProcess.h"
#include "support/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSuccessLine = "Info: Firmware upload success !\n";
constexpr std::string_view kFailedLine = "Error: Upload failed. Please try again.\n";
// Growth of the emulator's resident memory over the run that still counts as flat.
constexpr long kRssSlackKiB = 4 * 1024;

std::string Binary(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Faults that leave the emulator running. Those that keep the answer let the upload go on. Extra
// bytes stay within what the receive buffer holds (15 bytes): a longer burst pushes the answer out
// of it, and the host rightly takes what is left for a refusal.
struct FaultKind {
    const char* arg;
    bool keepsAnswer;
};
const std::vector<FaultKind> kFaults = {
    {"nak", false},  {"garbage", false}, {"partial", false}, {"silent", false},
    {"extra", true}, {"extra=8", true},  {"twice", true},    {"delay=400", true},
};

int OpenDescriptors(pid_t pid) {
    int count = 0;
    const std::string path = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(dir);
    }
    return count;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    int uploads = 100;
    unsigned seed = 1;
    double faultRate = 0.15;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--uploads") {
            uploads = std::atoi(argv[i + 1]);
        } else if (option == "--seed") {
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (option == "--fault-rate") {
            faultRate = std::atof(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: %s [--uploads N] [--seed S] [--fault-rate P]\n", argv[0]);
            return 64;
        }
    }
    if (uploads <= 0 || faultRate < 0.0 || faultRate > 1.0) {
        std::fprintf(stderr, "usage: %s [--uploads N] [--seed S] [--fault-rate P]\n", argv[0]);
        return 64;
    }
    const std::string tolvane = Binary("TOLVANE_BIN", TOLVANE_DEFAULT_BIN);

    // An SRAM upload has two exchanges; a fault plan over twice as many covers every upload.
    std::mt19937 random(seed);
    std::bernoulli_distribution faulty(faultRate);
    std::uniform_int_distribution<std::size_t> pick(0, kFaults.size() - 1);
    std::map<int, FaultKind> plan;
    // The device drops a partial upload after 2 s of silence: longer than any pause of the host
    // inside an upload (an answer delayed 400 ms, then 500 ms before the first piece).
    std::vector<std::string> simArgs{"--idle-reset", "2000"};
    for (int index = 0; index < 2 * uploads; ++index) {
        if (faulty(random)) {
            const FaultKind& kind = kFaults[pick(random)];
            plan.emplace(index, kind);
            simArgs.insert(simArgs.end(), {"--fault", std::to_string(index) + ":" + kind.arg});
        }
    }

    test_support::SimProcess sim(simArgs);
    if (!sim.started()) {
        std::fprintf(stderr, "dovrik-sim did not start: %s\n", sim.error().c_str());
        return 1;
    }
    const std::filesystem::path dir = std::filesystem::path(sim.workDir()) / "images";
    std::filesystem::create_directories(dir);

    int failures = 0;
    int succeeded = 0;
    int exchange = 0;
    long rssAfterFirst = -1;
    int fdsAfterFirst = -1;
    long hostPeakKiB = 0;
    const auto start = Clock::now();
    for (int u = 0; u < uploads; ++u) {
        // Sizes and contents differ from upload to upload, so a stale dump shows.
        std::uniform_int_distribution<std::uint32_t> size(1, 12000);
        const std::uint32_t length = size(random);
        e2e::TestImage image = e2e::SramImage(length, length);
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : image.payload) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        const std::filesystem::path path = dir / ("soak" + std::to_string(u % 2) + ".img");
        image.Write(path);

        // What the plan makes of this upload: the load packet's answer, then the data's.
        bool expectSuccess = true;
        for (int step = 0; step < 2 && expectSuccess; ++step) {
            const auto fault = plan.find(exchange++);
            expectSuccess = fault == plan.end() || fault->second.keepsAnswer;
        }

        const std::size_t logBefore = sim.logLines().size();
        const test_support::ChildResult run = test_support::RunChild(
            tolvane,
            {tolvane, "upload", "--port", sim.slavePath(), "--target", "sram", path.string()},
            std::chrono::seconds(60));
        hostPeakKiB = std::max(hostPeakKiB, run.usage.ru_maxrss);
        const bool exitOk = run.exited() && run.exitCode == (expectSuccess ? 0 : 1);
        const bool messageOk = run.err.ends_with(expectSuccess ? kSuccessLine : kFailedLine);
        bool dumpOk = true;
        if (expectSuccess && exitOk) {
            ++succeeded;
            // The dump follows the final packet, which tolvane does not wait for.
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            std::vector<unsigned char> dump;
            for (;;) {
                dump = sim.readFile("dump/sram.bin");
                dumpOk = dump.size() >= image.payload.size() &&
                         std::memcmp(dump.data(), image.payload.data(), image.payload.size()) == 0;
                if (dumpOk || Clock::now() >= deadline) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!exitOk || !messageOk || !dumpOk) {
            ++failures;
            std::fprintf(stderr, "upload %d (%u bytes, expected %s): exit %d signal %d%s%s\n%s", u,
                         length, expectSuccess ? "success" : "failure", run.exitCode, run.signal,
                         dumpOk ? "" : ", dump differs", messageOk ? "" : ", wrong message",
                         run.err.c_str());
            // What the device saw of this upload.
            const std::vector<std::string> log = sim.logLines();
            for (std::size_t i = logBefore; i < log.size(); ++i) {
                std::fprintf(stderr, "  | %s\n", log[i].c_str());
            }
        }
        if (u == 0) {
            rssAfterFirst = ResidentKiB(sim.pid());
            fdsAfterFirst = OpenDescriptors(sim.pid());
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long rssEnd = ResidentKiB(sim.pid());
    const int fdsEnd = OpenDescriptors(sim.pid());
    const bool fdsOk = fdsEnd == fdsAfterFirst;
    const bool rssOk = rssEnd >= 0 && rssEnd - rssAfterFirst <= kRssSlackKiB;
    const int status = sim.stop();
    const bool simOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    std::printf("soak: %d uploads (%d faults planned, seed %u) in %.1f s\n", uploads,
                static_cast<int>(plan.size()), seed, seconds);
    std::printf("  uploads as planned     %d of %d (%d succeeded)   %s\n", uploads - failures,
                uploads, succeeded, failures == 0 ? "ok" : "FAIL");
    std::printf("  emulator descriptors   %d after the first upload, %d at the end   %s\n",
                fdsAfterFirst, fdsEnd, fdsOk ? "ok" : "FAIL");
    std::printf("  emulator RSS           %ld KiB after the first upload, %ld KiB at the end "
                "(slack %ld)   %s\n",
                rssAfterFirst, rssEnd, kRssSlackKiB, rssOk ? "ok" : "FAIL");
    std::printf("  tolvane peak RSS       %ld KiB\n", hostPeakKiB);
    std::printf("  emulator exit          status %d   %s\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, simOk ? "ok" : "FAIL");
    return failures == 0 && fdsOk && rssOk && simOk ? 0 : 1;
}
