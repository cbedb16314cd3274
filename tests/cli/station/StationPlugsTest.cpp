// The flashing station's rule, fed with udev's events as a test writes them: which adapters
// match, and that each matching board is flashed once per plug.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/station/StationPlugs.h"

namespace cli {
namespace {

using Action = PortEvent::Action;

// Sets just what these tests tell adapters apart by; the maker and product stay empty, and so does
// the by-id link.
platform::PortIdentity Adapter(const std::string& node, std::uint16_t vid, std::uint16_t pid,
                               const std::string& serial) {
    platform::PortIdentity port;
    port.name = node;
    port.devNode = "/dev/" + node;
    port.usb = platform::UsbIdentity{vid, pid, serial, "", ""};
    return port;
}

// One event and the answer expected for it. Remove steps carry an empty port, so the rule has to
// find the board by sysPath alone.
struct Step {
    Action action;
    std::string sysPath;
    platform::PortIdentity port;
    bool flashed; // the rule names this port to flash
};

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct PlugCase {
    std::string name;
    std::vector<std::string> matches;
    bool flashPresent;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlugCase; without it a failure would print the raw bytes of the case.
void PrintTo(const PlugCase& c, std::ostream* os) {
    *os << c.name;
}

class StationPlugsTest : public ::testing::TestWithParam<PlugCase> {};

TEST_P(StationPlugsTest, FlashesEachMatchingBoardOncePerPlug) {
    const PlugCase& c = GetParam();
    std::vector<StationMatch> matches;
    for (const std::string& text : c.matches) {
        const std::optional<StationMatch> match = ParseStationMatch(text);
        // Ends the case on a selector that does not parse, since the next line dereferences the
        // result.
        ASSERT_TRUE(match) << text;
        matches.push_back(*match);
    }
    // One object serves all steps of a case, because what it remembers from earlier events is what
    // is being tested.
    StationPlugs plugs(matches, c.flashPresent);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        const std::optional<platform::PortIdentity> board =
            plugs.take({step.action, step.sysPath, step.port});
        // Stops at the first wrong answer: later steps build on the state this one left, so their
        // results would mean little.
        ASSERT_EQ(board.has_value(), step.flashed) << "step " << i;
        if (board) {
            EXPECT_EQ(board->devNode, step.port.devNode) << "step " << i;
        }
    }
}

// The two paths differ in the USB port as well as in the tty, so they count as two separate plugs.
const std::string kUsb0 =
    "/sys/devices/pci0000:00/0000:00:04.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0";
const std::string kUsb1 =
    "/sys/devices/pci0000:00/0000:00:04.0/usb1/1-2/1-2:1.0/ttyUSB1/tty/ttyUSB1";
// The first three share vendor and product and differ in the serial number, which lets a case show
// that the prefix LAB takes LAB0017 and leaves RIG0001. kCp210x also starts with LAB but has
// another vendor and product, so the serial alone must not be enough.
const platform::PortIdentity kFtdiA = Adapter("ttyUSB0", 0x0403, 0x6001, "LAB0017");
const platform::PortIdentity kFtdiB = Adapter("ttyUSB1", 0x0403, 0x6001, "LAB0018");
const platform::PortIdentity kOther = Adapter("ttyUSB1", 0x0403, 0x6001, "RIG0001");
const platform::PortIdentity kCp210x = Adapter("ttyUSB1", 0x10c4, 0xea60, "LAB0019");
// The usb field stays unset, as for a port on the main board, so there are no ids to compare with
// a selector.
platform::PortIdentity NoUsb() {
    platform::PortIdentity port;
    port.name = "ttyS1";
    port.devNode = "/dev/ttyS1";
    return port;
}

// udev announces the device before its node is made.
platform::PortIdentity NoNode() {
    // Starts from kFtdiA so that the empty devNode is the sole difference; a refusal can then have
    // no other cause.
    platform::PortIdentity port = kFtdiA;
    port.devNode.clear();
    return port;
}

// Plugs are remembered by path. In SeveralAtOnceAreEachFlashed both paths are flashed, then kUsb1
// is removed; the repeated Add on kUsb0 is still refused, so a removal forgets just its own path.
// A board present at the start is remembered even when it is not flashed, which is why the Add
// after it gives nothing until a Remove comes. An event without a node must leave no trace: if it
// were remembered, the Add that follows with the node would be taken for a repeat and the board
// would never be flashed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationPlugsTest,
    ::testing::Values(
        PlugCase{"APluggedBoardIsFlashedOnce",
                 {"usb:0403:6001"},
                 false,
                 {{Action::Add, kUsb0, kFtdiA, true}, {Action::Add, kUsb0, kFtdiA, false}}},
        PlugCase{"PluggedAgainItIsANewBoard",
                 {"usb:0403:6001"},
                 false,
                 {{Action::Add, kUsb0, kFtdiA, true},
                  {Action::Remove, kUsb0, {}, false},
                  {Action::Add, kUsb0, kFtdiA, true}}},
        PlugCase{"SeveralAtOnceAreEachFlashed",
                 {"usb:0403:6001"},
                 false,
                 {{Action::Add, kUsb0, kFtdiA, true},
                  {Action::Add, kUsb1, kFtdiB, true},
                  {Action::Remove, kUsb1, {}, false},
                  {Action::Add, kUsb0, kFtdiA, false}}},
        PlugCase{"TheSerialIsAPrefix",
                 {"usb:0403:6001:LAB"},
                 false,
                 {{Action::Add, kUsb0, kFtdiA, true}, {Action::Add, kUsb1, kOther, false}}},
        PlugCase{"OtherDevicesAndPortsOffUsbAreLeftAlone",
                 {"usb:403:6001"},
                 false,
                 {{Action::Add, kUsb1, kCp210x, false},
                  {Action::Add, "/sys/devices/platform/serial8250/tty/ttyS1", NoUsb(), false}}},
        PlugCase{"AnyOfSeveralMatches",
                 {"usb:10c4:ea60", "usb:0403:6001:LAB0017"},
                 false,
                 {{Action::Add, kUsb0, kFtdiA, true}, {Action::Add, kUsb1, kCp210x, true}}},
        PlugCase{"ThoseThereAtTheStartWaitForAReplug",
                 {"usb:0403:6001"},
                 false,
                 {{Action::Present, kUsb0, kFtdiA, false},
                  // The monitor may announce what the start-up listing found.
                  {Action::Add, kUsb0, kFtdiA, false},
                  {Action::Remove, kUsb0, {}, false},
                  {Action::Add, kUsb0, kFtdiA, true}}},
        PlugCase{"ThoseThereAtTheStartMayBeFlashed",
                 {"usb:0403:6001"},
                 true,
                 {{Action::Present, kUsb0, kFtdiA, true}, {Action::Add, kUsb0, kFtdiA, false}}},
        PlugCase{"ARemoveOfAnUnknownPortChangesNothing",
                 {"usb:0403:6001"},
                 false,
                 {{Action::Remove, kUsb1, {}, false},
                  {Action::Add, kUsb0, kFtdiA, true},
                  {Action::Remove, kUsb1, {}, false},
                  {Action::Add, kUsb0, kFtdiA, false}}},
        PlugCase{"AnEventWithoutANodeIsNoBoard",
                 {"usb:0403:6001"},
                 false,
                 {{Action::Add, kUsb0, NoNode(), false}, {Action::Add, kUsb0, kFtdiA, true}}}),
    [](const auto& each) { return each.param.name; });

// The scheme is accepted in capitals too, and the ids are read as hexadecimal.
TEST(StationMatchTest, TakesSelectorsWithASerialPrefixOnly) {
    const std::optional<StationMatch> prefix = ParseStationMatch("USB:0403:6001:LAB");
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->vendorId, 0x0403);
    EXPECT_EQ(prefix->productId, 0x6001);
    EXPECT_EQ(prefix->serialPrefix, "LAB");
    // In turn: no scheme, no product id, a colon with no serial after it, a vendor id of five
    // digits, and a vendor id that is not hexadecimal. The third differs from the valid
    // "usb:0403:6001" by the colon alone, so an empty prefix has to be left out together with its
    // colon.
    for (const char* bad :
         {"0403:6001", "usb:0403", "usb:0403:6001:", "usb:12345:6001", "usb:x:1"}) {
        EXPECT_FALSE(ParseStationMatch(bad)) << bad;
    }
}

} // namespace
} // namespace cli
