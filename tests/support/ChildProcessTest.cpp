/*
 * Runs small system programs through RunChild or a directly held ChildProcess and compares what
 * came back with what the program must have done. RunChild covers whole runs, from start to
 * collected output and status. The tests that hold a ChildProcess step through a life instead:
 * start, wait for output, write or signal, then reap. The 30 s limits only bound a failing test;
 * the one run meant to hit its limit gets 100 ms.
 */
#include "support/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <optional>

#include "support/TempDir.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The path to execute and the argument list are given apart, so the list begins with the program's
// own name, "sh".
ChildResult Shell(const std::string& script, const ChildOptions& options = {}) {
    return RunChild("/bin/sh", {"sh", "-c", script}, 30s, options);
}

TEST(ChildProcessTest, CollectsBothOutputsAndTheExitStatus) {
    const ChildResult run = Shell("echo out; echo err >&2; exit 3");
    EXPECT_TRUE(run.exited());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
}

TEST(ChildProcessTest, StartsWithTheEnvironmentAndFolderItWasGiven) {
    const TempDir folder("child-folder");
    ASSERT_TRUE(folder.ok());
    ChildOptions options;
    options.environment = {{"TOLVANE_TEST_VALUE", "set"}};
    options.unset = {"HOME"};
    options.workingDirectory = folder.path();
    // ${HOME-unset} gives "unset" only when HOME is absent; an empty HOME would print nothing, so
    // the test tells removal from emptying.
    const ChildResult run = Shell("echo \"$TOLVANE_TEST_VALUE ${HOME-unset} $(pwd -P)\"", options);
    // pwd -P prints the path with symbolic links resolved, so the expected path is made canonical
    // too; a temporary folder reached through a link would not compare equal otherwise.
    EXPECT_EQ(run.out, "set unset " + std::filesystem::canonical(folder.path()).string() + "\n");
}

TEST(ChildProcessTest, TakesStandardInputUntilItIsClosed) {
    ChildOptions options;
    options.stdinPipe = true;
    ChildProcess child("/bin/cat", {"cat"}, options);
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_TRUE(child.writeInput("first "));
    // Seeing "first " come back before anything more is written shows that input reaches cat while
    // the pipe is still open. cat ends only at end of input, hence closeInput() before finish().
    EXPECT_TRUE(child.waitForOutput(
        [](const std::string& out, const std::string&) { return out == "first "; }, 30s));
    ASSERT_TRUE(child.writeInput("second\n"));
    child.closeInput();
    const ChildResult run = child.finish(30s);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "first second\n");
}

TEST(ChildProcessTest, ASignalEndsARunningProgramAndItsStatusTellsIt) {
    // exec puts sleep in the shell's own process, so the signal reaches the program that runs and
    // no sleep is left behind. "ready" shows that the shell has got as far as its script.
    ChildProcess child("/bin/sh", {"sh", "-c", "echo ready; exec sleep 60"});
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_TRUE(child.waitForOutput(
        [](const std::string& out, const std::string&) { return out == "ready\n"; }, 30s));
    // With a zero limit this only asks whether the program has ended.
    EXPECT_FALSE(child.waitExit(0ms));
    ASSERT_TRUE(child.signal(SIGTERM));
    const std::optional<int> status = child.waitExit(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_FALSE(child.signal(SIGTERM)) << "a reaped program is not signalled";
}

TEST(ChildProcessTest, ARunPastItsDeadlineIsKilled) {
    const ChildResult run = RunChild("/bin/sleep", {"sleep", "60"}, 100ms);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.exited());
    EXPECT_EQ(run.signal, SIGKILL);
}

TEST(ChildProcessTest, AProgramThatCannotBeExecutedDoesNotStart) {
    ChildProcess child("/nonexistent/program", {"program"});
    EXPECT_FALSE(child.started());
    EXPECT_THAT(child.error(), HasSubstr("No such file"));
    EXPECT_FALSE(RunChild("/nonexistent/program", {"program"}, 30s).started);
}

TEST(ChildProcessTest, APendingSignalIsBlockedAndWaitingAsTheProgramStarts) {
    ChildOptions options;
    options.pendingSignal = SIGUSR1;
    // SIGUSR1 is bit 9 of the masks; blocked, its default action (ending grep) never runs.
    const ChildResult run = RunChild(
        "/bin/grep", {"grep", "-E", "^(ShdPnd|SigBlk)", "/proc/self/status"}, 30s, options);
    EXPECT_TRUE(run.exited()) << run.signal;
    // ShdPnd is the set pending for the whole process, and bit 9 alone is 1 << 9 = 0x200. The
    // exact match also fails if any other signal is blocked or pending.
    EXPECT_EQ(run.out, "ShdPnd:\t0000000000000200\nSigBlk:\t0000000000000200\n");
}

TEST(ChildProcessTest, ControllingTerminalCarriesAllThreeStreamsAtItsWidth) {
    ChildOptions options;
    options.terminalColumns = 100;
    const ChildResult run =
        Shell("test -t 0 && test -t 1 && test -t 2 && stty size && echo \"$TERM\"", options);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // The terminal's output processing turns each "\n" into "\r\n". stty prints rows before
    // columns, so 100 is the second number.
    EXPECT_EQ(run.out, "24 100\r\nxterm-256color\r\n");
}

TEST(ChildProcessTest, ReportLinesAreTakenOutOfStandardErrorWhenAsked) {
    const std::string script =
        "echo 'tolvane: 40 % (4 of 10 bytes)' >&2; echo 'tolvane: other' >&2";
    const ChildResult split = Shell(script);
    EXPECT_EQ(split.err, "tolvane: other\n");
    EXPECT_EQ(split.report, "tolvane: 40 % (4 of 10 bytes)\n");
    ChildOptions whole;
    whole.splitReport = false;
    EXPECT_EQ(Shell(script, whole).err, "tolvane: 40 % (4 of 10 bytes)\ntolvane: other\n");
}

} // namespace
} // namespace test_support
