/*
 * Checks how cli::ChoosePort turns the port option into one port or a one-line error, against a
 * made-up list of ports. A table drives the main test: plain names and paths, USB selectors that
 * match one port, several or none, and malformed ones. The list is handed over as a callback,
 * which lets the test count whether it was asked for at all. Two more tests cover a machine
 * without USB ports and the way a selector is parsed and written back.
 */
#include "cli/ports/PortSelector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::PortIdentity;
using platform::UsbIdentity;
using ::testing::HasSubstr;

// byId is left empty where a case does not need it. The dual adapter does: its two ports agree in
// ids and serial number, so the error can only tell them apart by path.
PortIdentity Usb(const std::string& name, std::uint16_t vid, std::uint16_t pid,
                 const std::string& serial, const std::string& byId = {}) {
    PortIdentity port;
    port.name = name;
    port.devNode = "/dev/" + name;
    port.byIdPath = byId;
    port.driver = "ftdi_sio";
    port.usb = UsbIdentity{vid, pid, serial, "FTDI", "FT232R USB UART"};
    return port;
}

// usb stays unset, which is what keeps this port out of reach of a USB selector.
PortIdentity Uart(const std::string& name) {
    PortIdentity port;
    port.name = name;
    port.devNode = "/dev/" + name;
    port.driver = "serial";
    return port;
}

// Two boards of one kind, a dual adapter (two ports, one serial number), a board without a
// serial number, and a UART.
std::vector<PortIdentity> Machine() {
    return {Uart("ttyS0"),
            Usb("ttyUSB0", 0x0403, 0x6001, "A50285BI"),
            Usb("ttyUSB1", 0x0403, 0x6001, "A9XK21QF"),
            Usb("ttyUSB2", 0x0403, 0x6010, "FT4ZQ", "/dev/serial/by-id/usb-FTDI_Dual-if00-port0"),
            Usb("ttyUSB3", 0x0403, 0x6010, "FT4ZQ", "/dev/serial/by-id/usb-FTDI_Dual-if01-port0"),
            Usb("ttyACM0", 0x1a86, 0x55d4, "")};
}

struct ChoiceCase {
    std::string name;
    std::string option;
    // A name or path comes back just as it was given ("ttyUSB7"), while a selector comes back as
    // the matching port's /dev path ("/dev/ttyUSB1").
    std::string port;              // chosen, or empty
    // 3 when no port or more than one matches, 64 when the selector itself is malformed.
    int exitCode;                  // 0, 3 or 64
    std::vector<std::string> said; // in the error
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.option;
}

class ChoosePortTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePortTest, ChoosesExactlyOneOrSaysWhyNot) {
    const ChoiceCase& c = GetParam();
    // Counts calls of the callback. "usb:0403:6001" must bring it to exactly 1, so the ports are
    // not listed twice; "ttyUSB7" and "usb:04g3:6001" must leave it at 0.
    int looked = 0;
    const cli::PortChoice choice = cli::ChoosePort(c.option, [&] {
        ++looked;
        return Machine();
    });
    EXPECT_EQ(choice.port, c.port);
    EXPECT_EQ(choice.exitCode, c.exitCode);
    if (c.exitCode == 0) {
        EXPECT_EQ(choice.error, "");
    } else {
        // The error must be ready to print as it is: the program's name in front and no line break
        // inside.
        EXPECT_THAT(choice.error, ::testing::StartsWith("tolvane: "));
        EXPECT_EQ(choice.error.find('\n'), std::string::npos) << choice.error;
    }
    for (const std::string& text : c.said) {
        EXPECT_THAT(choice.error, HasSubstr(text));
    }
    // Names, paths and malformed selectors are settled without looking at the machine's ports.
    EXPECT_EQ(looked, cli::IsUsbSelector(c.option) && c.exitCode != 64 ? 1 : 0);
}

// Ids compare as numbers, so 403 and 0403 both mean 0x0403, while a serial number must match
// letter for letter. Five digits, a sign or an empty part make a selector malformed; an empty
// serial is not read as "any serial".
INSTANTIATE_TEST_SUITE_P(
    Options, ChoosePortTest,
    ::testing::Values(
        ChoiceCase{"Name", "ttyUSB7", "ttyUSB7", 0, {}},
        ChoiceCase{"Path", "/tmp/ttyDOVRIK", "/tmp/ttyDOVRIK", 0, {}},
        ChoiceCase{"Serial", "usb:0403:6001:A9XK21QF", "/dev/ttyUSB1", 0, {}},
        ChoiceCase{"UpperCaseHexAndPrefix", "USB:0403:6001:A50285BI", "/dev/ttyUSB0", 0, {}},
        ChoiceCase{"ShortHex", "usb:1a86:55d4", "/dev/ttyACM0", 0, {}},
        ChoiceCase{"LeadingZerosDropped", "usb:403:6001:A50285BI", "/dev/ttyUSB0", 0, {}},
        ChoiceCase{"TwoBoards",
                   "usb:0403:6001",
                   "",
                   3,
                   {"usb:0403:6001 matches 2 ports: ttyUSB0 (0403:6001, serial A50285BI), "
                    "ttyUSB1 (0403:6001, serial A9XK21QF)",
                    "add the serial number (usb:0403:6001:A50285BI)"}},
        ChoiceCase{"DualAdapterSharesItsSerial",
                   "usb:0403:6010:FT4ZQ",
                   "",
                   3,
                   {"matches 2 ports", "/dev/serial/by-id/usb-FTDI_Dual-if01-port0",
                    "name the port by its path"}},
        ChoiceCase{"NoSuchSerial",
                   "usb:0403:6001:NOPE",
                   "",
                   3,
                   {"no port belongs to the USB device usb:0403:6001:NOPE",
                    "ttyACM0 (1a86:55d4, no serial number)"}},
        ChoiceCase{"SerialIsCaseSensitive", "usb:0403:6001:a50285bi", "", 3, {"no port"}},
        ChoiceCase{"NotHex", "usb:04g3:6001", "", 64, {"'usb:04g3:6001' is not a USB port"}},
        ChoiceCase{"TooLong", "usb:10403:6001", "", 64, {"usb:VID:PID:SERIAL"}},
        ChoiceCase{"NoProduct", "usb:0403", "", 64, {}},
        ChoiceCase{"EmptyProduct", "usb:0403:", "", 64, {}},
        ChoiceCase{"EmptySerial", "usb:0403:6001:", "", 64, {}},
        ChoiceCase{"Signed", "usb:+403:6001", "", 64, {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return param.param.name; });

// The status is the same as for a device that does not match, but with only a UART there are no
// USB ports to list, so the text has to differ.
TEST(ChoosePortTest, NoUsbPortSaysNoneIsPluggedIn) {
    const cli::PortChoice choice =
        cli::ChoosePort("usb:0403:6001", [] { return std::vector<PortIdentity>{Uart("ttyS0")}; });
    EXPECT_EQ(choice.exitCode, 3);
    EXPECT_THAT(choice.error, HasSubstr("no USB serial port is plugged in"));
}

// A serial number may hold colons: everything after the product id is the serial.
TEST(UsbSelectorTest, SerialKeepsItsColonsAndSelectorRoundTrips) {
    // Splits into 2e8a, 000a and E6:61:41; cutting at every colon would leave only E6 as the
    // serial.
    const auto selector = cli::ParseUsbSelector("usb:2e8a:000a:E6:61:41");
    ASSERT_TRUE(selector.has_value());
    EXPECT_EQ(selector->vendorId, 0x2e8a);
    EXPECT_EQ(selector->productId, 0x000a);
    EXPECT_EQ(selector->serial, "E6:61:41");
    const PortIdentity port = Usb("ttyACM1", 0x2e8a, 0x000a, "E6:61:41");
    EXPECT_TRUE(selector->matches(port));
    // The ids are written with four digits, so 0x000a becomes 000a and the text equals the one
    // parsed above.
    EXPECT_EQ(cli::SelectorFor(port), "usb:2e8a:000a:E6:61:41");
    EXPECT_EQ(cli::SelectorFor(Uart("ttyS0")), "");
    // Without a serial number the last colon goes too: "usb:1a86:55d4:" would end in an empty
    // serial, a form ChoosePort refuses.
    EXPECT_EQ(cli::SelectorFor(Usb("ttyACM0", 0x1a86, 0x55d4, "")), "usb:1a86:55d4");
}

} // namespace
