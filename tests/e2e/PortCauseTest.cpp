// Every way a port cannot be used names its real cause, through the real program: nodes that are
// no serial port, a machine without /proc (the doctor, several ports at once), control characters
// in a port's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "support/SocketNode.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kConnectBox = "tolvane: Please check that the USB cable and COM Port.\n";

// A regular file, a FIFO without a reader, a socket, and character devices that are no
// terminal: each "not a serial port", at once (the FIFO's open would otherwise wait).
TEST(PortCauseTest, NodesThatAreNoTerminalAreNoSerialPort) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(100, 100).Write(image);
    const std::string file = (dir.path() / "plain").string();
    SramImage(10, 10).Write(file);
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir.path() / "sock").string();
    ASSERT_TRUE(MakeSocketNode(socketPath));

    for (const std::string& port :
         {file, fifo, socketPath, std::string("/dev/null"), std::string("/dev/random")}) {
        const ChildResult run = RunUpload(port, Target::Sram, image, std::chrono::seconds(20));
        ASSERT_TRUE(run.exited()) << Describe(run);
        EXPECT_EQ(run.exitCode, 3) << Describe(run);
        EXPECT_EQ(run.err, std::string(kConnectBox) + "tolvane: cannot open " + port +
                               ": not a serial port (the node is no terminal device; 'tolvane "
                               "ports' lists the ports)\n");
    }
}

// A port another program holds exclusively is busy, and the command names who holds it, as the
// doctor would; the emulator on the terminal's other side is not named.
TEST(PortCauseTest, ABusyPortNamesItsHolder) {
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(100, 100).Write(image);
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const int held = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // As tolvane takes a port: exclusive, and locked (which holds for root too).
    ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::string self;
    {
        std::ifstream comm("/proc/self/comm");
        std::getline(comm, self);
    }
    const ChildResult run =
        RunUpload(sim.slavePath(), Target::Sram, image, std::chrono::seconds(20));
    ::close(held);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    EXPECT_EQ(run.err, std::string(kConnectBox) + "tolvane: cannot open " + sim.slavePath() +
                           ": the port is busy: another program holds it open (close it and try "
                           "again)\ntolvane: it is held by " +
                           self + " (pid " + std::to_string(::getpid()) + ")\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// No thread for the port's reader (a process limit reached): said as such, not as a busy port.
// The limit counts the user's threads, so tolvane runs as nobody, and the limit that lets the
// earlier threads start but not the reader is searched. The lower limits refuse a thread the
// command starts before the reader: that is said too, and the command ends rather than aborts.
TEST(PortCauseTest, NoThreadForTheReaderIsNamed) {
    if (::geteuid() != 0 || std::system("command -v setpriv prlimit >/dev/null") != 0) {
        GTEST_SKIP() << "needs root, setpriv and prlimit to run under another user's limit";
    }
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    ASSERT_EQ(::chmod(sim.slavePath().c_str(), 0666), 0);
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::string image = (dir.path() / "app.img").string();
    SramImage(100, 100).Write(image);
    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    bool reached = false;
    for (int limit = 1; limit <= 8 && !reached; ++limit) {
        const ChildResult run = RunChild("/usr/bin/prlimit",
                                         {"prlimit", "--nproc=" + std::to_string(limit), "setpriv",
                                          "--reuid=65534", "--regid=65534", "--clear-groups",
                                          binary, "upload", "-p", sim.slavePath(), image},
                                         std::chrono::seconds(20));
        // A sanitizer's runtime needs threads of its own, and ends the program its own way
        // without them.
        if (!kSanitized) {
            ASSERT_TRUE(run.exited()) << "limit " << limit << ": " << Describe(run);
        }
        if (!kSanitized && run.exitCode == 1) {
            EXPECT_THAT(run.err, ::testing::HasSubstr("tolvane: the system refused a thread the "
                                                      "command needs: Resource temporarily "
                                                      "unavailable"))
                << "limit " << limit;
        }
        if (run.exitCode != 3) {
            continue; // a thread before the reader's was refused, or the reader's was not
        }
        reached = true;
        EXPECT_EQ(run.err, std::string(kConnectBox) + "tolvane: cannot open " + sim.slavePath() +
                               ": the system refused a thread for reading the port: a limit on "
                               "threads or processes is reached (close some programs or raise "
                               "the limit and try again)\n")
            << "limit " << limit;
    }
    EXPECT_TRUE(reached) << "no process limit let tolvane start but not the port's reader";
}

// Runs tolvane with args where /proc shows nothing (a private mount namespace with an empty
// tmpfs over it). Empty optional: this system or user cannot make one, or the build has a
// sanitizer, whose runtime needs /proc itself (the stack's bounds, the leak check at exit).
std::optional<ChildResult> RunWithoutProc(const std::vector<std::string>& args) {
    if (kSanitized || ::geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const char* binary = std::getenv("TOLVANE_BIN");
    std::vector<std::string> argv{"unshare",
                                  "-m",
                                  "sh",
                                  "-c",
                                  "mount -t tmpfs none /proc && exec \"$0\" \"$@\"",
                                  binary != nullptr ? binary : "tolvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild("/usr/bin/unshare", argv, std::chrono::seconds(60));
}

// Another program holds the port, and nothing can show it: the doctor says it cannot tell, does
// not open the port under that program's feet, and does not end with "nothing wrong".
TEST(PortCauseTest, DoctorWithoutProcSaysWhatItCannotKnow) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const int held = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::optional<ChildResult> run = RunWithoutProc({"doctor", sim.slavePath()});
    ::close(held);
    if (!run) {
        GTEST_SKIP() << "needs root, unshare and a build without a sanitizer to hide /proc";
    }
    ASSERT_TRUE(run->exited()) << Describe(*run);
    EXPECT_EQ(run->exitCode, 1) << Describe(*run);
    EXPECT_THAT(run->out, HasSubstr("\n  warn  cannot tell whether another program holds it: the "
                                    "process table lists no process (is /proc mounted?)\n"));
    EXPECT_THAT(run->out, ::testing::Not(HasSubstr("no other program holds it")));
    EXPECT_THAT(run->out, HasSubstr("\n  skip  not opened"));
    EXPECT_THAT(ReceiveEventsSoFar(sim), IsEmpty()) << sim.log();
}

// Several ports start one tolvane each: without /proc the program is found as it was started.
TEST(PortCauseTest, SeveralPortsUploadWithoutProc) {
    SimProcess first;
    SimProcess second;
    ASSERT_TRUE(first.started()) << first.error();
    ASSERT_TRUE(second.started()) << second.error();
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    const TestImage app = SramImage(5000, 5000);
    app.Write(image);
    const std::optional<ChildResult> run =
        RunWithoutProc({"upload", "-q", "-p", first.slavePath(), "-p", second.slavePath(), image});
    if (!run) {
        GTEST_SKIP() << "needs root, unshare and a build without a sanitizer to hide /proc";
    }
    ASSERT_TRUE(run->exited()) << Describe(*run);
    EXPECT_EQ(run->exitCode, 0) << Describe(*run);
    for (SimProcess* sim : {&first, &second}) {
        ASSERT_EQ(SendMarker(sim->slavePath()), "");
        EXPECT_TRUE(FindLine(sim->logLines(), "upload done target=sram")) << sim->log();
    }
}

// A port name is the user's: a line feed or an escape in it is written as an escape in every
// prefixed line and in the table, while the JSON keeps the name exactly.
TEST(PortCauseTest, ControlCharactersInPortNamesAreEscapedForPeople) {
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    TempDir dir;
    const std::string image = (dir.path() / "app.img").string();
    SramImage(5000, 5000).Write(image);
    const std::string odd = (dir.path() / "tty\nX\x1b[31m").string();
    std::filesystem::create_symlink(sim.slavePath(), odd);
    const std::string missing = (dir.path() / "gone\n").string();

    const ChildResult run = RunTolvane({"upload", "-q", "-p", odd, "-p", missing, image});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    const std::string all = run.err + run.report;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = all.substr(start, end - start);
        EXPECT_TRUE(line.starts_with("tolvane: ") || line.find(": ") != std::string::npos) << line;
    }
    const std::string oddLabel = (dir.path() / "tty\\nX\\x1b[31m").string();
    const std::string missingLabel = (dir.path() / "gone\\n").string();
    EXPECT_THAT(all, HasSubstr(oddLabel + ": Info: Firmware upload success !\n"));
    EXPECT_THAT(all, HasSubstr("tolvane: " + oddLabel + " "));
    EXPECT_THAT(all, HasSubstr(missingLabel + ": tolvane: cannot open " + missingLabel));

    const ChildResult json = RunTolvane({"upload", "--json", "-p", odd, "-p", missing, image});
    EXPECT_THAT(json.out,
                HasSubstr("\"port\":\"" + (dir.path() / "tty\\nX\\u001b[31m").string() + "\""));
}

} // namespace
} // namespace e2e
