// The command line against faults of the line itself: a device that answers twice, a device that
// stops reading, a host killed half way (with a device that drops a partial upload after a silence
// and one that waits for ever), and slow paced lines. Each case checks the exit, the messages, what
// reached the device, and what the next upload does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FaultCases.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;
using namespace std::chrono_literals;

enum class Action {
    None,
    StopDevice, // SIGSTOP the emulator when the trigger shows on tolvane's standard output
    KillHost,   // SIGKILL tolvane then
};

struct LinkCase {
    std::string name;
    std::vector<std::string> simArgs;
    std::vector<std::string> uploadArgs; // before the image
    TestImage image;
    Action action = Action::None;
    std::string trigger;
    // nullopt: ended by SIGKILL.
    std::optional<int> exitCode;
    std::string err;
    std::string lastTrace;             // how standard output ends; empty: not checked
    std::vector<std::string> logHas;   // line prefixes the device log must show (waited for)
    std::vector<std::string> logLacks; // line prefixes it must not show
    bool checkNext = true;             // run the same upload again
    bool nextWorks = true;             // and expect it to succeed (else: time out and fail)
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

// Resumes a stopped emulator whatever the test's outcome, so its destructor can stop it.
class ResumeOnExit {
public:
    explicit ResumeOnExit(pid_t pid) : pid_(pid) {}
    ~ResumeOnExit() { ::kill(pid_, SIGCONT); }
    ResumeOnExit(const ResumeOnExit&) = delete;
    ResumeOnExit& operator=(const ResumeOnExit&) = delete;

private:
    pid_t pid_;
};

ChildResult Upload(const SimProcess& sim, const LinkCase& c, const std::string& image,
                   const ChildOptions& options) {
    const char* binary = std::getenv("TOLVANE_BIN");
    if (binary == nullptr || *binary == '\0') {
        ChildResult none;
        none.err = "TOLVANE_BIN is not set";
        return none;
    }
    std::vector<std::string> argv{binary, "upload", "--port", sim.slavePath(), "--target", "sram"};
    argv.insert(argv.end(), c.uploadArgs.begin(), c.uploadArgs.end());
    argv.push_back(image);
    return RunChild(binary, argv, 60s, options);
}

// The exclusive flag of the port as a new opener finds it.
std::string ExclusiveFlag(const std::string& port) {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == EBUSY ? "set (open refused as busy)" : "open failed";
    }
    int exclusive = -1;
    const int rc = ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    return rc != 0 ? "unknown" : exclusive != 0 ? "set" : "clear";
}

class LinkFaultTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkFaultTest, EndsAsExpectedAndTheNextUploadBehaves) {
    const LinkCase& c = GetParam();
    TempDir dir;
    const std::string image = (dir.path() / "link.img").string();
    c.image.Write(image);

    SimProcess sim(c.simArgs);
    ASSERT_TRUE(sim.started()) << sim.error();
    ResumeOnExit resume(sim.pid());

    pid_t host = -1;
    bool fired = false;
    std::string seen;
    ChildOptions options;
    options.onStart = [&](pid_t pid) { host = pid; };
    options.onOutput = [&](std::string_view piece) {
        seen += piece;
        if (fired || c.action == Action::None || seen.find(c.trigger) == std::string::npos) {
            return;
        }
        fired = true;
        ::kill(c.action == Action::StopDevice ? sim.pid() : host,
               c.action == Action::StopDevice ? SIGSTOP : SIGKILL);
    };
    const ChildResult run = Upload(sim, c, image, options);
    ASSERT_TRUE(run.started) << Describe(run);
    ASSERT_FALSE(run.timedOut) << Describe(run);
    EXPECT_EQ(fired, c.action != Action::None) << Describe(run);
    if (c.exitCode) {
        EXPECT_EQ(run.exitCode, *c.exitCode) << Describe(run);
    } else {
        EXPECT_EQ(run.signal, SIGKILL) << Describe(run);
    }
    // Where the line stopped taking the stream varies: the count is any number.
    std::string err = run.err;
    err = std::regex_replace(err, std::regex("after [0-9,]+ bytes, so no answer"),
                             "after N bytes, so no answer");
    EXPECT_EQ(err, c.err) << Describe(run);
    if (!c.lastTrace.empty()) {
        EXPECT_TRUE(run.out.ends_with(c.lastTrace)) << Describe(run);
    }
    ::kill(sim.pid(), SIGCONT);

    for (const std::string& prefix : c.logHas) {
        EXPECT_TRUE(sim.waitForLog(prefix, 1, 20s)) << prefix << "\n" << sim.log();
    }
    const std::vector<std::string> log = sim.logLines();
    for (const std::string& prefix : c.logLacks) {
        EXPECT_FALSE(FindLine(log, prefix)) << prefix << "\n" << sim.log();
    }
    // A host that went away, killed or not, leaves the port free for the next one.
    EXPECT_EQ(ExclusiveFlag(sim.slavePath()), "clear");

    if (c.checkNext) {
        const std::size_t doneBefore = CountEvents(log, "upload");
        const ChildResult next = Upload(sim, c, image, {});
        ASSERT_TRUE(next.exited()) << Describe(next);
        if (c.nextWorks) {
            EXPECT_EQ(next.exitCode, 0) << Describe(next) << sim.log();
            EXPECT_EQ(next.err, kSuccessLine);
            EXPECT_TRUE(sim.waitForLog("dump ", 1, 20s)) << sim.log();
            EXPECT_EQ(CountEvents(sim.logLines(), "upload"), doneBefore + 1) << sim.log();
            const std::vector<unsigned char> dump = sim.readFile("dump/sram.bin");
            EXPECT_EQ(std::vector<std::uint8_t>(dump.begin(), dump.end()), c.image.payload);
        } else {
            // The device still waits for the data of the abandoned upload and takes the new
            // packet for part of it.
            EXPECT_EQ(next.exitCode, 1) << Describe(next);
            // It answers nothing: the command names the exchange and the likely causes.
            EXPECT_EQ(next.err,
                      std::string(kTimeoutLine) + std::string(kFailedLine) +
                          "tolvane: the board did not answer exchange 1 of 3 (load, packet for "
                          "0x20000000) within 3 s\n"
                          "tolvane: the board answered nothing at all: it may not be in its "
                          "loader (reset it into the loader), an earlier upload may have been "
                          "interrupted and left it waiting for the rest of that image (reset "
                          "it), or the line's rate may not be the board's (--baud, now " +
                          (c.uploadArgs.empty() ? std::string("230400") : c.uploadArgs.back()) +
                          ")\n");
        }
    }
}

std::vector<LinkCase> LinkCases() {
    const TestImage small = SramImage(5000, 4000);
    // Longer than the host's own pauses inside an upload (500 ms before the first piece).
    const std::string silenceReset = "1000";
    std::vector<LinkCase> cases;
    {
        LinkCase c;
        c.name = "SecondAnswerIsNotTheDataAnswer";
        c.image = small;
        c.simArgs = {"--fault", "0:twice", "--fault", "1:nak"};
        c.exitCode = 1;
        // The load packet was acknowledged, so the command line warns that the board may wait.
        // The refusal is the data's own answer, not the load packet's second one.
        c.err = std::string(kFailedLine) +
                "tolvane: the board answered exchange 2 of 3 (data, stream of 5,000 bytes to "
                "0x20000000) with 00 04 00 01, not an acknowledgement\n" +
                std::string(kBoardMayWaitLine);
        c.lastTrace = "[RECV] response ack : 0 , nak : 4 , end : 0x1 \n----- SRAM upload fail \n";
        c.logHas = {"fault index=0 kind=twice", "fault index=1 kind=nak"};
        // Nothing after the refusal: no final packet, no new exchange.
        c.logLacks = {"upload done", "answer index=2"};
        cases.push_back(c);
    }
    {
        // Paced, so the device is surely stopped long before the image is through; the host's
        // write then waits on a line that takes nothing.
        LinkCase c;
        c.name = "DeviceStopsReading";
        c.image = SramImage(64 * 1024, 64 * 1024);
        c.simArgs = {"--idle-reset", silenceReset, "--pace", "230400"};
        c.uploadArgs = {"--baud", "230400"};
        c.action = Action::StopDevice;
        c.trigger = "[SEND] [0] data split";
        c.exitCode = 1;
        c.err = std::string(kTimeoutLine) + std::string(kFailedLine) +
                "tolvane: the line stopped taking exchange 2 of 3 (data, stream of 65,536 bytes "
                "to 0x20000000) after N bytes, so no answer could come\n" +
                std::string(kBoardMayWaitLine);
        c.lastTrace = "[RECV] response ack : 0 , nak : 0 , end : 0x0 \n----- SRAM upload fail \n";
        c.logHas = {"idle-reset packet=0 data="};
        c.logLacks = {"upload done", "answer index=1"};
        cases.push_back(c);
    }
    {
        LinkCase c;
        c.name = "HostKilledDeviceDropsThePartialUpload";
        c.image = small;
        c.simArgs = {"--idle-reset", silenceReset};
        c.action = Action::KillHost;
        c.trigger = "[SEND] update packet";
        c.logHas = {"host event=close hosts=0 exclusive=cleared",
                    "idle-reset packet=0 data=0/5000"};
        c.logLacks = {"upload done"};
        cases.push_back(c);
    }
    {
        LinkCase c;
        c.name = "HostKilledDeviceWaitsForever";
        c.image = small;
        c.action = Action::KillHost;
        c.trigger = "[SEND] update packet";
        c.logHas = {"host event=close hosts=0 exclusive=cleared"};
        c.logLacks = {"upload done", "idle-reset"};
        c.nextWorks = false;
        cases.push_back(c);
    }
    {
        // A full piece and a short one: the short piece's write waits for the line, so about its
        // own line time (0.5 s) lies between its write and the answer.
        LinkCase c;
        c.name = "PacedAt19200";
        c.image = SramImage(4096 + 1000, 4096 + 1000);
        c.simArgs = {"--pace", "19200"};
        c.uploadArgs = {"--baud", "19200"};
        c.exitCode = 0;
        c.err = std::string(kSuccessLine);
        c.lastTrace = "----- SRAM upload success \n";
        c.logHas = {"upload done"};
        c.checkNext = false;
        cases.push_back(c);
    }
    {
        LinkCase c;
        c.name = "PacedAt9600SmallImage";
        c.image = SramImage(2000, 2000);
        c.simArgs = {"--pace", "9600"};
        c.uploadArgs = {"--baud", "9600"};
        c.exitCode = 0;
        c.err = std::string(kSuccessLine);
        c.lastTrace = "----- SRAM upload success \n";
        c.logHas = {"upload done"};
        c.checkNext = false;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkFaultTest, ::testing::ValuesIn(LinkCases()),
                         [](const ::testing::TestParamInfo<LinkCase>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace e2e
