// The doctor's look at a real terminal (dovrik-sim's) through fake sysfs, /proc and udev trees:
// what it gathers, when it opens the port, and the report it writes.
#include "cli/ports/DoctorCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/serial/FakeSysfs.h"
#include "support/SimProcess.h"

namespace {

using platform::test::FakeTree;
using test_support::SimProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ttyFAKE is a CH340 adapter in sysfs whose /dev node leads to the emulator's terminal; brltty's
// rules claim the adapter, ModemManager and brltty run, and udev tells ModemManager to leave
// the port alone.
class DoctorCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.started()) << sim.error();
        const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-4";
        tree.device(usb, "usb", "usb");
        tree.attribute(usb, "idVendor", "1a86");
        tree.attribute(usb, "idProduct", "7523");
        tree.attribute(usb, "product", "USB Serial");
        tree.device(usb + "/1-4:1.0", "ch341", "usb");
        tree.device(usb + "/1-4:1.0/ttyFAKE", "ch341-uart", "usb-serial");
        tree.tty("ttyFAKE", usb + "/1-4:1.0/ttyFAKE", false);
        std::filesystem::create_symlink(sim.slavePath(), tree.node("ttyFAKE"));
        tree.process(31, "ModemManager");
        tree.process(7, "brltty");

        const std::filesystem::path rules = tree.root() / "udev/rules.d";
        std::filesystem::create_directories(rules);
        std::ofstream(rules / "85-brltty.rules")
            << "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\"\n";
        struct stat st {};
        ASSERT_EQ(::stat(sim.slavePath().c_str(), &st), 0);
        const std::filesystem::path data = tree.root() / "udev/data";
        std::filesystem::create_directories(data);
        std::ofstream(data / ("c" + std::to_string(::major(st.st_rdev)) + ":" +
                              std::to_string(::minor(st.st_rdev))))
            << "E:ID_MM_DEVICE_IGNORE=1\n";

        roots.ports = tree.roots();
        roots.proc = tree.proc();
        roots.udev = {{rules.string()}, data.string()};
    }

    SimProcess sim;
    FakeTree tree;
    cli::DoctorRoots roots;
};

TEST_F(DoctorCommandTest, GathersEverythingAndOpensAFreePort) {
    const cli::PortFacts facts = cli::GatherPortFacts("ttyFAKE", 115200, roots);
    EXPECT_EQ(facts.path, tree.node("ttyFAKE"));
    ASSERT_TRUE(facts.identity && facts.identity->usb);
    EXPECT_EQ(facts.identity->usb->vendorId, 0x1a86);
    EXPECT_EQ(facts.identity->driver, "ch341-uart");
    EXPECT_TRUE(facts.holders.holders.empty());
    ASSERT_EQ(facts.modemManager.size(), 1u);
    EXPECT_EQ(facts.modemManager[0].pid, 31);
    ASSERT_EQ(facts.brltty.size(), 1u);
    EXPECT_THAT(facts.brlttyRules,
                ElementsAre((tree.root() / "udev/rules.d/85-brltty.rules").string()));
    EXPECT_TRUE(facts.modemManagerIgnores);
    ASSERT_TRUE(facts.open.has_value());
    EXPECT_TRUE(facts.open->ok()) << facts.open->text;
    EXPECT_TRUE(facts.readBack.ok()) << facts.readBack.text;
    EXPECT_TRUE(facts.settings.isRaw8N1());
    EXPECT_EQ(facts.settings.baud, 115200u);

    // The report: the heading with the board's identity, then one line per finding.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunDoctor({"ttyFAKE"}, 115200, roots, out, err), 1);
    EXPECT_EQ(err.str(), "");
    const std::string report = out.str();
    EXPECT_THAT(report, ::testing::StartsWith(tree.node("ttyFAKE") +
                                              " (ttyFAKE, usb:1a86:7523, USB Serial)\n  ok    "));
    EXPECT_THAT(report, HasSubstr("\n  ok    ModemManager is running, and udev tells it to leave "
                                  "this port alone\n"));
    EXPECT_THAT(report, HasSubstr("\n  warn  brltty is running (pid 7)"));
    EXPECT_THAT(report, HasSubstr("85-brltty.rules hands USB 1a86:7523 to brltty"));
    EXPECT_THAT(report, ::testing::EndsWith("\n  ok    opened it as an upload does; read back: "
                                            "raw 8N1, no flow control, 115200 baud\n"));
}

// A program that holds the port through another path is found by the device, and the doctor
// leaves the port alone rather than change the line under that program.
TEST_F(DoctorCommandTest, HeldPortIsNotOpened) {
    tree.process(4242, "minicom");
    tree.openFile(4242, 3, sim.slavePath());
    const cli::PortFacts facts = cli::GatherPortFacts(tree.node("ttyFAKE"), 230400, roots);
    ASSERT_EQ(facts.holders.holders.size(), 1u);
    EXPECT_EQ(facts.holders.holders[0].process.name, "minicom");
    EXPECT_FALSE(facts.open.has_value());

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunDoctor({tree.node("ttyFAKE")}, 230400, roots, out, err), 3);
    EXPECT_THAT(out.str(), HasSubstr("\n  FAIL  held by minicom (pid 4242): close it first"));
    EXPECT_THAT(out.str(), HasSubstr("\n  skip  not opened"));
}

TEST_F(DoctorCommandTest, EveryPortGetsItsReportAndTheWorstStatusWins) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunDoctor({"ttyFAKE", "ttyGONE"}, 230400, roots, out, err), 3);
    EXPECT_THAT(out.str(), HasSubstr("\n\n" + tree.node("ttyGONE") + "\n  FAIL  " +
                                     tree.node("ttyGONE") + ": no such device"));
}

} // namespace
