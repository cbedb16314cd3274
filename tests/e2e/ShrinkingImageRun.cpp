/*
 * Runs tolvane as a traced child, stopping it at its system calls until it is about to write a
 * chosen line to standard output. With the child held there, the caller's change is made to the
 * files; then the tracer lets go and the program runs on to its end. The shrinking run is the
 * general one with a truncate as its change. Output goes to two temporary files, read back once
 * the child has been waited for.
 */
#include "e2e/ShrinkingImageRun.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace e2e {

namespace {

constexpr std::string_view kLoaderTraceLine = "FW_IMG file (.img) \n";
// Exit status by which the child reports that PTRACE_TRACEME was refused; the parent turns it into
// traceAvailable = false.
constexpr int kCannotTrace = 126;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the stopped child is entering write(1, ...) with traceLine.
bool EntersTraceWrite(pid_t child, std::string_view traceLine) {
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_write ||
        info.entry.args[0] != 1 || info.entry.args[2] < traceLine.size()) {
        return false;
    }
    // Only the first traceLine.size() bytes are compared: a longer write that begins with the line
    // matches, a line split over two writes does not. A short or failed read counts as no match.
    std::string text(traceLine.size(), '\0');
    const iovec local{text.data(), text.size()};
    const iovec remote{reinterpret_cast<void*>(info.entry.args[1]), text.size()};
    return ::process_vm_readv(child, &local, 1, &remote, 1, 0) ==
               static_cast<ssize_t>(text.size()) &&
           text == traceLine;
}

} // namespace

ShrinkingImageRun RunTolvaneShrinkingImage(const std::vector<std::string>& args,
                                           const std::string& image, off_t shrinkTo) {
    return RunTolvaneChangingFiles(args, kLoaderTraceLine, [&image, shrinkTo] {
        return ::truncate(image.c_str(), shrinkTo) == 0;
    });
}

ShrinkingImageRun RunTolvaneChangingFiles(const std::vector<std::string>& args,
                                          std::string_view traceLine,
                                          const std::function<bool()>& change) {
    ShrinkingImageRun run;
    const char* binary = std::getenv("TOLVANE_BIN");
    if (binary == nullptr) {
        run.result.err = "TOLVANE_BIN is not set";
        return run;
    }
    // The child's output goes to files of this process's own, one pair per run.
    const TempDir outputs("tolvane-traced");
    const std::filesystem::path outFile = outputs.path() / "stdout";
    const std::filesystem::path errFile = outputs.path() / "stderr";
    // execv takes pointers to writable strings, so argv points into these copies, which must not
    // change once it is filled. Both are built before the fork, which leaves the child nothing to
    // allocate.
    std::vector<std::string> copies{binary};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(kCannotTrace);
        }
        ::execv(binary, argv.data());
        ::_exit(127);
    }
    if (child < 0) {
        return run;
    }
    run.result.started = true;

    int status = 0;
    bool traced = true;
    // Stopped at the exec; from here on syscall stops are told apart from signals, an exec
    // (a sanitizer runtime may re-execute the program) is an event, and a test that dies takes
    // the child with it.
    if (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
        int deliver = 0;
        while (traced && ::ptrace(PTRACE_SYSCALL, child, nullptr, deliver) == 0 &&
               ::waitpid(child, &status, 0) == child) {
            deliver = 0;
            if (!WIFSTOPPED(status)) {
                traced = false; // it ended without writing the line
            } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                // Entry to and exit from a call both stop with SIGTRAP | 0x80 (5 | 0x80 = 0x85);
                // EntersTraceWrite turns the exits down.
                if (EntersTraceWrite(child, traceLine)) {
                    // The child is stopped before the write takes effect, so the change is
                    // complete before it can run any further.
                    run.shrunk = change();
                    ::ptrace(PTRACE_DETACH, child, nullptr, 0);
                    traced = false;
                }
            } else if (status >> 16 == 0) {
                // The next PTRACE_SYSCALL hands it over; with 0 the child would never get it. An
                // exec event has 4 in the upper bits of status, and passing on its SIGTRAP would
                // kill the program.
                deliver = WSTOPSIG(status); // a signal for the child, not a ptrace event
            }
        }
    }
    // After a detach, status still holds the last stop, so the child has yet to be reaped. If the
    // loop saw it end, status is already final and there is nothing left to wait for.
    if (WIFSTOPPED(status) || !(WIFEXITED(status) || WIFSIGNALED(status))) {
        ::waitpid(child, &status, 0);
    }
    if (WIFEXITED(status)) {
        run.result.exitCode = WEXITSTATUS(status);
        run.traceAvailable = run.result.exitCode != kCannotTrace;
    } else if (WIFSIGNALED(status)) {
        run.result.signal = WTERMSIG(status);
    }
    run.result.out = ReadAll(outFile);
    run.result.err = ReadAll(errFile);
    SplitReport(run.result);
    return run;
}

} // namespace e2e
