/*
 * Builds two USB ports and a process table in a fake tree and checks that cli::GatherPortReports
 * pairs each port with its own facts.
 */
#include "cli/ports/PortReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/serial/FakeSysfs.h"

namespace {

using platform::test::FakeTree;

// Each listed port gets its own identity, node and holders, in the list's order.
TEST(PortReportTest, GathersEachListedPortWithItsHolders) {
    FakeTree tree;
    const std::string hub = "pci0000:00/0000:00:14.0/usb1/";
    for (const char* port : {"1", "2"}) {
        const std::string usb = hub + "1-" + port;
        tree.device(usb, "usb", "usb");
        tree.attribute(usb, "idVendor", "0403");
        tree.attribute(usb, "idProduct", "6001");
        tree.attribute(usb, "serial", std::string("SER") + port);
        tree.device(usb + "/1-" + port + ":1.0", "cdc_acm", "usb");
    }
    // Added before ttyACM0 on purpose: the reports are expected by name, not in the order the
    // ports were created.
    tree.tty("ttyACM1", hub + "1-2/1-2:1.0");
    tree.tty("ttyACM0", hub + "1-1/1-1:1.0");
    // Must not show up in the result, which is why two reports are expected from three terminals.
    tree.virtualTty("tty0");
    tree.process(900, "picocom");
    // Only ttyACM1 is held, so a holder given to the wrong port would show up in the checks on
    // reports[0].
    tree.openFile(900, 4, tree.node("ttyACM1"));

    const std::vector<cli::PortReport> reports = cli::GatherPortReports(tree.roots(), tree.proc());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].identity.name, "ttyACM0");
    ASSERT_TRUE(reports[0].identity.usb);
    EXPECT_EQ(reports[0].identity.usb->serial, "SER1");
    ASSERT_TRUE(reports[0].node.has_value());
    EXPECT_TRUE(reports[0].node->found);
    EXPECT_TRUE(reports[0].holders.holders.empty());
    EXPECT_EQ(reports[1].identity.name, "ttyACM1");
    EXPECT_EQ(reports[1].identity.usb->serial, "SER2");
    ASSERT_EQ(reports[1].holders.holders.size(), 1u);
    EXPECT_EQ(reports[1].holders.holders[0].process.name, "picocom");
}

} // namespace
