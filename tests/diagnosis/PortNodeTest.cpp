// The rule behind the doctor's and the hints' advice to join a port's group, and what is read
// off a node that is no device.
#include "diagnosis/PortNode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

struct GroupCase {
    const char* name;
    unsigned major;
    unsigned gid;
    const char* groupName;
    unsigned mode;
    bool callerInGroup;
    bool privileged;
    bool wouldHelp;
};

// A USB adapter's node (188:0) as udev makes it; each row changes what the advice turns on.
TEST(PortNodeGroupTest, JoiningHelpsOnlyWhereTheGroupMayUseThePortAndGrantsNoMore) {
    const std::vector<GroupCase> cases{
        {"dialout, rw group", 188, 20, "dialout", 0660, false, false, true},
        {"uucp, rw group", 188, 14, "uucp", 0660, false, false, true},
        {"already in it", 188, 20, "dialout", 0660, true, false, false},
        {"group may only read", 188, 20, "dialout", 0640, false, false, false},
        {"group may only write", 188, 20, "dialout", 0620, false, false, false},
        {"gid 0 by another name", 188, 0, "system", 0660, false, true, false},
        {"wheel", 188, 10, "wheel", 0660, false, true, false},
        {"sudo", 188, 27, "sudo", 0660, false, true, false},
        {"adm", 188, 4, "adm", 0660, false, true, false},
        {"kmem", 188, 15, "kmem", 0660, false, true, false},
        {"docker", 188, 998, "docker", 0660, false, true, false},
        // A pseudo-terminal's slave belongs to whoever made it; its group (tty) is no way in.
        {"pseudo-terminal slave", 136, 5, "tty", 0660, false, false, false},
    };
    for (const GroupCase& c : cases) {
        cli::PortNode node;
        node.found = true;
        node.characterDevice = true;
        node.major = c.major;
        node.group = c.gid;
        node.groupName = c.groupName;
        node.mode = c.mode;
        node.callerInGroup = c.callerInGroup;
        EXPECT_EQ(node.groupIsPrivileged(), c.privileged) << c.name;
        EXPECT_EQ(node.groupWouldHelp(), c.wouldHelp) << c.name;
    }
}

// A regular file named like a port (a typo'd path, a capture): its mode is read, but no group
// can make it a port.
TEST(PortNodeGroupTest, AFileThatIsNoDeviceGetsNoGroupAdvice) {
    TempDir dir;
    const std::string file = dir.Write("ttyUSB0", {});
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    const cli::PortNode plain = cli::InspectPort(file);
    EXPECT_TRUE(plain.found);
    EXPECT_FALSE(plain.characterDevice);
    EXPECT_EQ(plain.mode, 0660u);
    EXPECT_FALSE(plain.groupWouldHelp());
    EXPECT_FALSE(cli::InspectPort("").found);
}

} // namespace
