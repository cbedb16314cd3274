#include "platform/OutputFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// A pipe that nobody reads: its writer fills it and then has to wait.
struct UnreadPipe {
    int fds[2] = {-1, -1};
    UnreadPipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~UnreadPipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    std::string writePath() const { return "/proc/self/fd/" + std::to_string(fds[1]); }
    std::size_t queued() const {
        int bytes = 0;
        return ::ioctl(fds[0], FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
    }
};

TEST(OutputFileTest, CancelEndsAWriteThatWaitsForAReaderWhoNeverComes) {
    UnreadPipe pipe;
    platform::OutputFile file;
    ASSERT_EQ(file.open(pipe.writePath()), 0);
    // Far more than a pipe holds, so the write must wait whenever cancel() comes.
    const std::string bytes(4 << 20, 'x');
    int result = -1;
    std::thread writer([&] { result = file.write(bytes); });
    file.cancel();
    writer.join();
    EXPECT_EQ(result, ECANCELED);
    EXPECT_EQ(file.write("more"), ECANCELED);
}

// With every descriptor taken, the output cannot make the descriptor that would let a stop
// end its waits: it says so at its first write instead of writing what it could not cancel.
TEST(OutputFileTest, WithoutItsWakeDescriptorAWriteFailsAtOnceAndWritesNothing) {
    UnreadPipe pipe;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int next = ::dup(0);
    ASSERT_GE(next, 0);
    ::close(next);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    platform::OutputFile file;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_EQ(file.open(pipe.writePath()), 0);
    const std::string bytes(4 << 20, 'x');
    EXPECT_EQ(file.write(bytes), EMFILE);
    EXPECT_EQ(pipe.queued(), 0u);
    EXPECT_EQ(file.write(""), 0);
}

} // namespace
