// Whether the port an upload used went away: the node its path named at the start is gone, or
// another node stands under the same name now.
#include "diagnosis/PortPresence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The coarse clock, which the kernel stamps a new node with, has moved past the node's time, so
// a node made from now on carries a later one. The node's own time may be finer than that clock,
// and ahead of it.
void WaitForTheClockToPass(const std::string& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const auto passed = [&info] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > info.st_ctim.tv_sec ||
               (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec);
    };
    // One tick of the coarse clock: a few milliseconds.
    while (!passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(PortPresenceTest, ANodeThatStaysIsNotGone) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const cli::PortPresence presence(pty.slavePath());
    EXPECT_FALSE(presence.gone(false));
    // The driver's word does not count on Linux: the node does.
    EXPECT_FALSE(presence.gone(true));
}

TEST(PortPresenceTest, APseudoTerminalWhoseMasterClosedIsGone) {
    auto pty = std::make_unique<test_support::PtyPair>();
    ASSERT_TRUE(pty->ok());
    const cli::PortPresence presence(pty->slavePath());
    pty.reset();
    EXPECT_TRUE(presence.gone(false));
}

// The kernel gives a freed pseudo-terminal number to the next one opened, with the same device
// and inode numbers: a busy machine does so within the seconds an upload's failure takes.
TEST(PortPresenceTest, APseudoTerminalWhoseNumberTheNextOneTookIsGone) {
    auto first = std::make_unique<test_support::PtyPair>();
    ASSERT_TRUE(first->ok());
    const std::string path = first->slavePath();
    const cli::PortPresence presence(path);
    ASSERT_NO_FATAL_FAILURE(WaitForTheClockToPass(path));
    first.reset();
    // Another process may take the number first; the lowest free one is given out, so holding
    // each new one open reaches it unless that process keeps it.
    std::vector<std::unique_ptr<test_support::PtyPair>> held;
    bool taken = false;
    while (!taken && held.size() < 64) {
        held.push_back(std::make_unique<test_support::PtyPair>());
        ASSERT_TRUE(held.back()->ok());
        taken = held.back()->slavePath() == path;
    }
    if (!taken) {
        GTEST_SKIP() << "another process kept " << path;
    }
    EXPECT_TRUE(presence.gone(false));
}

// A node other than a pseudo-terminal's is told by its inode number; its time may change while
// it stays (udev setting its mode and owner).
TEST(PortPresenceTest, AFileNodeRemovedOrReplacedIsGoneAndOneChangedIsNot) {
    TempDir dir;
    const fs::path node = dir.Write("ttyUSB0", {});
    const cli::PortPresence changed(node.string());
    ASSERT_NO_FATAL_FAILURE(WaitForTheClockToPass(node.string()));
    fs::permissions(node, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write);
    EXPECT_FALSE(changed.gone(false));

    // Made before the old one goes, the new node cannot have its inode number.
    const cli::PortPresence replaced(node.string());
    fs::rename(dir.Write("new", {}), node);
    EXPECT_TRUE(replaced.gone(false));

    const cli::PortPresence removed(node.string());
    fs::remove(node);
    EXPECT_TRUE(removed.gone(false));
}

TEST(PortPresenceTest, ALinkThatStillNamesTheSameNodeIsNotGone) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TempDir dir;
    const fs::path link = dir.path() / "usb-QEMU_SERIAL-if00-port0";
    fs::create_symlink(pty.slavePath(), link);
    const cli::PortPresence presence(link.string());
    EXPECT_FALSE(presence.gone(false));
    fs::remove(link);
    EXPECT_TRUE(presence.gone(false));
}

// upload --wait: the port appears after the presence was made; it did not go away.
TEST(PortPresenceTest, APortThatAppearedAfterTheStartIsNotGone) {
    TempDir dir;
    const cli::PortPresence presence((dir.path() / "ttyACM0").string());
    dir.Write("ttyACM0", {});
    EXPECT_FALSE(presence.gone(false));
}

} // namespace
