/*
 * Checks the one-line messages for a port that could not be opened, and how pseudo-terminals are
 * told from other nodes. Two parameterized suites call DescribePortOpenError with nodes built in
 * memory: the first varies the errno over one fixed node, the second keeps EACCES and varies the
 * node's owner, group, mode and membership. The last test inspects real nodes instead, so it needs
 * a system with /dev/ptmx, /dev/null and a pseudo-terminal to spare.
 */
#include "diagnosis/PortOpenError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

namespace {

using ::testing::HasSubstr;

struct ReasonCase {
    // Becomes the end of the test's name too, so it must be unique in the suite and hold only
    // characters GoogleTest accepts there.
    const char* name;
    int error;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name on a failure;
// without it the struct would be printed as raw bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

// A USB adapter's node as udev makes it: root, group dialout, 0660.
cli::PortNode DialoutNode() {
    // The membership flags keep their defaults here; a case that turns on one sets it through
    // With.
    cli::PortNode node;
    node.found = true;
    node.characterDevice = true;
    node.major = 188; // ttyUSB
    node.mode = 0660;
    node.ownerName = "root";
    node.group = 20;
    node.groupName = "dialout";
    return node;
}

class PortOpenErrorTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(PortOpenErrorTest, NamesThePortAndTheReason) {
    const ReasonCase& c = GetParam();
    const std::string text = cli::DescribePortOpenError("/dev/ttyUSB0", c.error, DialoutNode());
    EXPECT_THAT(text, HasSubstr("/dev/ttyUSB0"));
    EXPECT_THAT(text, HasSubstr(c.reason));
    // The node is filled in for each errno, so this also holds the longer permission messages to a
    // single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// EACCES and EPERM must both lead to the node's group, and ENOENT, ENODEV and ENXIO share one
// reason. For EMFILE and EIO the expected words are the C library's own error text.
INSTANTIATE_TEST_SUITE_P(Errors, PortOpenErrorTest,
                         ::testing::Values(ReasonCase{"Permission", EACCES, "dialout"},
                                           ReasonCase{"NotPermitted", EPERM, "dialout"},
                                           ReasonCase{"Busy", EBUSY, "another program"},
                                           ReasonCase{"NoThread", EAGAIN, "refused a thread"},
                                           ReasonCase{"NoMemory", ENOMEM, "out of memory"},
                                           ReasonCase{"NoDescriptor", EMFILE,
                                                      "Too many open files"},
                                           ReasonCase{"NotATerminal", ENOTTY, "not a serial port"},
                                           ReasonCase{"Missing", ENOENT, "no such device"},
                                           ReasonCase{"Gone", ENODEV, "no such device"},
                                           ReasonCase{"NoUnit", ENXIO, "no such device"},
                                           ReasonCase{"BadRate", EINVAL, "baud rate"},
                                           ReasonCase{"Other", EIO, "Input/output error"}),
                         [](const ::testing::TestParamInfo<ReasonCase>& param) {
                             return std::string(param.param.name);
                         });

// The group advice only where joining the group opens the port.
struct PermissionCase {
    const char* name;
    cli::PortNode node;
    const char* said; // in the text
    // Compared in both directions: a case with false fails when the advice does appear, not only
    // when the expected words are missing.
    bool groupAdvice; // "usermod -aG" in the text
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

class PermissionAdviceTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionAdviceTest, AdvisesTheGroupOnlyWhereItHelps) {
    const PermissionCase& c = GetParam();
    const std::string text = cli::DescribePortOpenError("/dev/x", EACCES, c.node);
    EXPECT_THAT(text, HasSubstr("permission denied"));
    EXPECT_THAT(text, HasSubstr(c.said));
    EXPECT_EQ(text.find("usermod -aG") != std::string::npos, c.groupAdvice) << text;
}

// The node is taken by value, so each change stays in its own copy and a case can be written as
// one expression. The lambdas must capture nothing, or they would not convert to the function
// pointer.
cli::PortNode With(cli::PortNode node, void (*change)(cli::PortNode&)) {
    change(node);
    return node;
}

// Each row changes only what its case turns on, and the rest stays as in DialoutNode. The last row
// has an empty node, where just the plain refusal is expected and no group advice.
INSTANTIATE_TEST_SUITE_P(
    Nodes, PermissionAdviceTest,
    ::testing::Values(
        PermissionCase{"DialoutAdapter", DialoutNode(), "'sudo usermod -aG dialout $USER'", true},
        // Another distribution's group name is the one to join.
        PermissionCase{"UucpAdapter",
                       With(DialoutNode(), [](cli::PortNode& n) { n.groupName = "uucp"; }),
                       "usermod -aG uucp", true},
        // Joined by usermod, not yet logged in again: a new log-in, not another usermod.
        PermissionCase{"JoinedAfterLogIn",
                       With(DialoutNode(), [](cli::PortNode& n) { n.accountInGroup = true; }),
                       "log out and in again (or run 'newgrp dialout' in this shell)", false},
        // Already in the group: something else refuses, and joining again would not help.
        PermissionCase{"AlreadyInGroup",
                       With(DialoutNode(), [](cli::PortNode& n) { n.callerInGroup = true; }),
                       "group dialout, mode 0660", false},
        PermissionCase{"RootOnly",
                       With(DialoutNode(),
                            [](cli::PortNode& n) {
                                // No group bits are left in 0600, so membership could not open the
                                // port whichever group owns it.
                                n.mode = 0600;
                                n.groupName = "root";
                            }),
                       "only its owner may open it (owner root, group root, mode 0600)", false},
        // Joining root (or another group that grants far more) is never advised: who owns the
        // port is said instead.
        PermissionCase{"RootGroup",
                       With(DialoutNode(),
                            [](cli::PortNode& n) {
                                n.groupName = "root";
                                n.group = 0;
                            }),
                       "only its owner and the root group may open it (owner root, group root, "
                       "mode 0660)",
                       false},
        PermissionCase{"DiskGroup",
                       With(DialoutNode(),
                            [](cli::PortNode& n) {
                                // The mode is still 0660, so joining would open the port; the
                                // advice is withheld because of the group itself, and a udev rule
                                // is named instead.
                                n.groupName = "disk";
                                n.group = 6;
                            }),
                       "udev rule", false},
        PermissionCase{"AnotherUsersPty",
                       With(DialoutNode(),
                            [](cli::PortNode& n) {
                                // 136 is a major number of pseudo-terminal slaves on Linux, which
                                // moves this case from the adapter's messages to the terminal's.
                                n.major = 136;
                                n.mode = 0620;
                                // The expected text stops after the owner with its parenthesis
                                // open, so whatever follows the name is not checked.
                                n.ownerName = "alice";
                                n.groupName = "tty";
                            }),
                       "pseudo-terminal of another user (owner alice", false},
        PermissionCase{"Unknown", cli::PortNode{}, "permission denied", false}),
    [](const ::testing::TestParamInfo<PermissionCase>& param) {
        return std::string(param.param.name);
    });

TEST(PortNodeTest, TellsPseudoTerminalMastersAndSlavesFromOtherNodes) {
    const cli::PortNode ptmx = cli::InspectPort("/dev/ptmx");
    ASSERT_TRUE(ptmx.found);
    EXPECT_TRUE(ptmx.isPseudoTerminalMaster());
    EXPECT_FALSE(ptmx.isPseudoTerminalSlave());
    EXPECT_THAT(cli::DescribeNotAPort("/dev/ptmx", ptmx), HasSubstr("pseudo-terminal master"));

    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Inspected before the master is closed, since the slave's node under /dev/pts goes away with
    // it. The checks below use the values read here.
    const cli::PortNode slave = cli::InspectPort(::ptsname(master));
    ::close(master);
    EXPECT_TRUE(slave.isPseudoTerminalSlave());
    EXPECT_FALSE(slave.isPseudoTerminalMaster());
    EXPECT_FALSE(slave.groupWouldHelp());
    // An empty description means there is no objection to the node as a port. The path is fixed
    // text and need not be the slave's own, as the verdict comes from the node.
    EXPECT_EQ(cli::DescribeNotAPort("/dev/pts/0", slave), "");

    // A character device that is neither side of a pseudo-terminal: that flag alone must not be
    // enough for either answer.
    const cli::PortNode null = cli::InspectPort("/dev/null");
    EXPECT_TRUE(null.characterDevice);
    EXPECT_FALSE(null.isPseudoTerminalMaster());
    EXPECT_FALSE(null.isPseudoTerminalSlave());

    EXPECT_FALSE(cli::InspectPort("/nonexistent/ttyUSB0").found);
}

} // namespace
