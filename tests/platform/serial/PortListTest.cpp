/*
 * Runs the port listing against a fake sysfs and /dev holding USB, platform, PnP, serial8250 and
 * virtual ttys, and checks which names come back, in what order, and which nodes the probe is
 * asked about. The probe is passed in by one test and left at its default in another; ProbeUart is
 * also tried directly on real nodes.
 */
#include "platform/serial/PortList.h"

#include "platform/serial/FakeSysfs.h"
#include "support/PtyPair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using test::FakeTree;

class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-";
        // Each port gets a USB device with its interface below it, for example 1-2 and 1-2:1.0;
        // the tty hangs below the interface, so the nearest driver is ftdi_sio, not usb.
        for (const char* port : {"1", "2", "3", "4"}) {
            tree.device(usb + port, "usb");
            tree.device(usb + port + "/" + "1-" + port + ":1.0", "ftdi_sio");
        }
        // ttyUSB10 is added before ttyUSB2 and would also sort first as plain text, so neither
        // creation order nor string order gives the expected list.
        tree.tty("ttyUSB10", usb + "1/1-1:1.0");
        tree.tty("ttyUSB2", usb + "2/1-2:1.0");
        tree.tty("ttyUSB0", usb + "3/1-3:1.0");
        tree.tty("ttyUSB5", usb + "4/1-4:1.0", false); // gone from /dev already
        tree.device(usb + "5/1-5:1.0", "cdc_acm");
        tree.tty("ttyACM0", usb + "5/1-5:1.0");
        tree.device("platform/fe201000.serial", "uart-pl011");
        tree.tty("ttyAMA0", "platform/fe201000.serial");
        // A UART found by PnP (driver "serial"): real hardware, not probed.
        tree.device("pnp0/00:04", "serial");
        tree.tty("ttyS0", "pnp0/00:04");
        // serial8250's fixed set of ports: as older kernels bind them ...
        tree.device("platform/serial8250", "serial8250");
        tree.tty("ttyS1", "platform/serial8250");
        tree.tty("ttyS2", "platform/serial8250");
        // ... and as newer ones do, with serial-core port devices below the platform device.
        tree.device("platform/serial8250/serial8250:0", "");
        // The nearest driver here is "port" and the level above has none; serial8250 is bound two
        // levels up. ttyS3 and ttyS4 must still be probed like ttyS1 and ttyS2.
        tree.device("platform/serial8250/serial8250:0/serial8250:0.3", "port");
        tree.device("platform/serial8250/serial8250:0/serial8250:0.4", "port");
        tree.tty("ttyS3", "platform/serial8250/serial8250:0/serial8250:0.3");
        tree.tty("ttyS4", "platform/serial8250/serial8250:0/serial8250:0.4");
        // These have nodes in /dev but no "device" link, so a node alone must not get a name
        // listed.
        tree.virtualTty("tty0");
        tree.virtualTty("console");
        tree.virtualTty("ptmx");
    }

    FakeTree tree;
};

TEST_F(PortListTest, ListsPortsWithHardwareInNaturalOrder) {
    std::vector<std::string> probed;
    const auto probe = [&](const std::string& node) {
        probed.push_back(node);
        // Accepts one port of each serial8250 layout, ttyS2 and ttyS3, so both acceptance and
        // refusal are seen in both.
        return node == tree.node("ttyS2") || node == tree.node("ttyS3");
    };
    EXPECT_THAT(ListSerialPorts(tree.roots(), probe),
                ElementsAre("ttyACM0", "ttyAMA0", "ttyS0", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB2",
                            "ttyUSB10"));
    // Only serial8250's ports are asked about.
    EXPECT_THAT(probed, UnorderedElementsAre(tree.node("ttyS1"), tree.node("ttyS2"),
                                             tree.node("ttyS3"), tree.node("ttyS4")));
}

TEST_F(PortListTest, DefaultProbeLeavesOutSerial8250PortsWithoutADevice) {
    // The fake nodes are plain files, which no UART answers behind.
    EXPECT_THAT(ListSerialPorts(tree.roots()),
                ElementsAre("ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB0", "ttyUSB2", "ttyUSB10"));
}

TEST(PortListRootTest, MissingTreeGivesNoPorts) {
    const PortListRoots roots{"/nonexistent/sys/class/tty", "/nonexistent/dev"};
    // The probe accepts everything, so the empty list can only come from the missing tree.
    EXPECT_TRUE(ListSerialPorts(roots, [](const std::string&) { return true; }).empty());
}

TEST(ProbeUartTest, OnlyATtyWithAKnownUartTypeCounts) {
    test_support::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    EXPECT_FALSE(ProbeUart(pty.slavePath())); // a tty, but no UART behind it
    EXPECT_FALSE(ProbeUart("/nonexistent/ttyS0"));
    std::string file = ::testing::TempDir() + "probe-XXXXXX";
    const int fd = ::mkstemp(file.data());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(ProbeUart(file));
    ::close(fd);
    ::unlink(file.c_str());
}

} // namespace
} // namespace platform
