#include "platform/serial/Udev.h"

#include "platform/serial/FakeSysfs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

using test::FakeTree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class UdevTest : public ::testing::Test {
protected:
    UdevRoots roots() const {
        return {{dir("etc"), dir("run"), dir("usr/lib"), dir("lib")}, dir("data")};
    }
    std::string dir(const std::string& name) const {
        return (tree.root() / "udev" / name).string();
    }
    void write(const std::string& where, const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir(where));
        std::ofstream(std::filesystem::path(dir(where)) / name) << text;
    }

    FakeTree tree;
};

// brltty's generated rules name devices by PRODUCT (hex, no leading zeros); older and
// hand-written ones by idVendor and idProduct.
TEST_F(UdevTest, FindsTheRuleFilesThatHandTheDeviceToAProgram) {
    write("usr/lib", "85-brltty.rules",
          "# Device: 1A86:7523\n"
          "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", "
          "GOTO=\"brltty_usb_run\"\n"
          "ENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"ht\"\n");
    write("etc", "90-brltty-local.rules",
          "ATTRS{idVendor}==\"10C4\", ATTRS{idProduct}==\"EA60\", RUN+=\"/bin/brltty\"\n");
    // Not brltty's: a rule for the same device in another program's file does not count.
    write("usr/lib", "77-mm-usb-device-blacklist.rules",
          "ENV{PRODUCT}==\"1a86/7523/*\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");

    EXPECT_THAT(UdevRulesClaiming("brltty", 0x1a86, 0x7523, roots()),
                ElementsAre(dir("usr/lib") + "/85-brltty.rules"));
    EXPECT_THAT(UdevRulesClaiming("brltty", 0x0403, 0x6001, roots()),
                ElementsAre(dir("usr/lib") + "/85-brltty.rules"));
    EXPECT_THAT(UdevRulesClaiming("brltty", 0x10c4, 0xea60, roots()),
                ElementsAre(dir("etc") + "/90-brltty-local.rules"));
    // 0x403/0x60 must not match "403/6001" by its beginning.
    EXPECT_THAT(UdevRulesClaiming("brltty", 0x0403, 0x0060, roots()), IsEmpty());
    EXPECT_THAT(UdevRulesClaiming("brltty", 0x2e8a, 0x000a, roots()), IsEmpty());
}

// The usual cure: an empty file (or a link to /dev/null) of the same name in /etc hides the
// packaged rules; a commented-out line claims nothing.
TEST_F(UdevTest, MaskedOrCommentedRulesClaimNothing) {
    write("lib", "85-brltty.rules", "ENV{PRODUCT}==\"1a86/7523/*\", GOTO=\"brltty_usb_run\"\n");
    write("run", "86-brltty-extra.rules", "# ENV{PRODUCT}==\"1a86/7523/*\"\n");
    EXPECT_THAT(UdevRulesClaiming("brltty", 0x1a86, 0x7523, roots()),
                ElementsAre(dir("lib") + "/85-brltty.rules"));
    std::filesystem::create_directories(dir("etc"));
    std::filesystem::create_symlink("/dev/null",
                                    std::filesystem::path(dir("etc")) / "85-brltty.rules");
    EXPECT_THAT(UdevRulesClaiming("brltty", 0x1a86, 0x7523, roots()), IsEmpty());
}

TEST_F(UdevTest, ReadsTheDevicesPropertiesFromTheDatabase) {
    write("data", "c188:0",
          "I:1234\nE:ID_MM_DEVICE_IGNORE=1\nE:ID_VENDOR=FTDI\nS:serial/by-id/x\nG:systemd\n");
    const auto properties = UdevProperties(188, 0, roots());
    EXPECT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties.at("ID_MM_DEVICE_IGNORE"), "1");
    EXPECT_EQ(properties.at("ID_VENDOR"), "FTDI");
    EXPECT_TRUE(UdevProperties(188, 1, roots()).empty());
}

} // namespace
} // namespace platform
