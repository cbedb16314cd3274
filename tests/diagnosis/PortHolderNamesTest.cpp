// The other programs that hold a port, as the doctor and the upload's hints name them.
#include "diagnosis/PortHolderNames.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/PtyPair.h"

namespace {

using ::testing::HasSubstr;

// A child process named `name` that holds the terminal's slave open until the test ends it. It
// inherits the master, which it keeps only when it serves the terminal, as the emulator does.
enum class Side { Competes, Serves };

class Holder {
public:
    Holder(const std::string& name, const test_support::PtyPair& pty, Side side) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, name.c_str());
            if ((side == Side::Competes && ::close(pty.master()) != 0) ||
                ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0) {
                ::_exit(1);
            }
            const char one = 1;
            (void)::write(ready[1], &one, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ok_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~Holder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

TEST(PortHolderNamesTest, NamesEveryOtherProgramThatHoldsThePort) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // This process holds the master, as the emulator does: it serves the port, and is no
    // competitor for it.
    EXPECT_EQ(cli::PortHolderNames(pty.slavePath()), "");

    const Holder minicom("minicom", pty, Side::Competes);
    ASSERT_TRUE(minicom.ok());
    const std::string one = "minicom (pid " + std::to_string(minicom.pid()) + ")";
    EXPECT_EQ(cli::PortHolderNames(pty.slavePath()), one);

    const Holder screen("screen", pty, Side::Competes);
    ASSERT_TRUE(screen.ok());
    const std::string both = cli::PortHolderNames(pty.slavePath());
    EXPECT_THAT(both, HasSubstr(one));
    EXPECT_THAT(both, HasSubstr("screen (pid " + std::to_string(screen.pid()) + ")"));
    EXPECT_THAT(both, HasSubstr(", "));
}

TEST(PortHolderNamesTest, LeavesOutTheProgramOnTheTerminalsOtherSide) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const Holder server("dovrik-sim", pty, Side::Serves);
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(cli::PortHolderNames(pty.slavePath()), "");
}

TEST(PortHolderNamesTest, AProgramsNameIsWrittenWithItsControlCharactersEscaped) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const Holder odd("evil\x1b[2J", pty, Side::Competes);
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(cli::PortHolderNames(pty.slavePath()),
              "evil\\x1b[2J (pid " + std::to_string(odd.pid()) + ")");
}

} // namespace
