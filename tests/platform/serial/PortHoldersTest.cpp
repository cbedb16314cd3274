#include "platform/serial/PortHolders.h"

#include "platform/serial/FakeSysfs.h"
#include "support/PtyPair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

using test::FakeTree;
using ::testing::ElementsAre;
using ::testing::Field;

std::vector<pid_t> Pids(const PortHolders& found) {
    std::vector<pid_t> pids;
    for (const PortHolder& holder : found.holders) {
        pids.push_back(holder.process.pid);
    }
    return pids;
}

TEST(PortHoldersTest, FindsEveryProcessWithTheFileOpenByAnyPath) {
    FakeTree tree;
    tree.virtualTty("ttyUSB0");
    tree.virtualTty("ttyUSB1");
    tree.byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    tree.process(4242, "minicom");
    tree.openFile(4242, 0, "/dev/null");
    tree.openFile(4242, 3, tree.node("ttyUSB0"));
    tree.process(77, "screen"); // through the by-id link: the same file
    tree.openFile(77, 5, tree.node("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    tree.process(500, "picocom"); // another port
    tree.openFile(500, 3, tree.node("ttyUSB1"));
    tree.process(600, "gone"); // a dangling descriptor link
    tree.openFile(600, 3, tree.root() / "deleted");
    std::filesystem::create_directories(tree.root() / "proc/self/fd"); // not a process id

    const PortHolders found = FindPortHolders(tree.node("ttyUSB0"), tree.proc());
    ASSERT_THAT(Pids(found), ElementsAre(77, 4242));
    EXPECT_EQ(found.holders[0].process.name, "screen");
    EXPECT_EQ(found.holders[1].process.name, "minicom");
    EXPECT_FALSE(found.holders[0].ownsTerminal);
    EXPECT_EQ(found.hidden, 0u);

    // One walk for several ports gives each its own holders.
    const std::vector<PortHolders> each =
        FindPortHolders(std::vector<std::string>{tree.node("ttyUSB1"), tree.node("ttyMISSING"),
                                                 tree.node("ttyUSB0")},
                        tree.proc());
    ASSERT_EQ(each.size(), 3u);
    EXPECT_THAT(Pids(each[0]), ElementsAre(500));
    EXPECT_THAT(Pids(each[1]), ::testing::IsEmpty());
    EXPECT_THAT(Pids(each[2]), ElementsAre(77, 4242));
    EXPECT_TRUE(FindPortHolders(tree.node("ttyMISSING"), tree.proc()).holders.empty());
    EXPECT_TRUE(FindPortHolders(tree.node("ttyUSB0"), "/nonexistent/proc").holders.empty());
}

// The real /proc: this process holds both sides of a pseudo-terminal, so it is the terminal's
// owner for the slave; a second process that opened only the slave would not be.
TEST(PortHoldersTest, OwnerOfAPseudoTerminalsMasterIsMarked) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const PortHolders found = FindPortHolders(pty.slavePath());
    ::close(slave);
    const auto self = std::find_if(found.holders.begin(), found.holders.end(),
                                   [](const PortHolder& h) { return h.process.pid == ::getpid(); });
    ASSERT_NE(self, found.holders.end());
    EXPECT_TRUE(self->ownsTerminal);

    // A plain file: no terminal to own.
    std::string file = ::testing::TempDir() + "held-XXXXXX";
    const int fd = ::mkstemp(file.data());
    ASSERT_GE(fd, 0);
    const PortHolders plain = FindPortHolders(file);
    ::close(fd);
    ::unlink(file.c_str());
    ASSERT_THAT(Pids(plain), ElementsAre(::getpid()));
    EXPECT_FALSE(plain.holders[0].ownsTerminal);
}

// A process table without a single process (no /proc mounted) tells nothing: that is said, not
// taken for "nobody holds it"; a real one lists at least the caller.
TEST(PortHoldersTest, AnEmptyProcessTableLeavesTheHoldersUnknown) {
    const ::TempDir empty("no-proc");
    ASSERT_TRUE(empty.ok());
    const PortHolders none = FindPortHolders("/dev/null", empty.path().string());
    EXPECT_TRUE(none.unknown);
    EXPECT_TRUE(none.holders.empty());
    EXPECT_FALSE(FindPortHolders("/dev/null").unknown);
}

TEST(PortHoldersTest, ListsProcessesWithTheirNames) {
    FakeTree tree;
    tree.process(31, "ModemManager");
    tree.process(7, "brltty");
    std::filesystem::create_directories(tree.root() / "proc/sys");
    EXPECT_THAT(ListProcesses(tree.proc()),
                ElementsAre(AllOf(Field(&ProcessName::pid, 7), Field(&ProcessName::name, "brltty")),
                            AllOf(Field(&ProcessName::pid, 31),
                                  Field(&ProcessName::name, "ModemManager"))));
}

} // namespace
} // namespace platform
