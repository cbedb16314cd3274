#include "platform/serial/HardwareId.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace platform {
namespace {

struct DeviceIdCase {
    const char* id;
    const char* vidPid;
    const char* serial;
};

std::ostream& operator<<(std::ostream& out, const DeviceIdCase& c) {
    return out << c.id;
}

class ParseDeviceIdTest : public ::testing::TestWithParam<DeviceIdCase> {};

TEST_P(ParseDeviceIdTest, ReadsVendorProductAndSerial) {
    const UsbIdentity identity = ParseDeviceId(GetParam().id);
    EXPECT_EQ(identity.vidPid, GetParam().vidPid);
    EXPECT_EQ(identity.serial, GetParam().serial);
}

// Ids as SetupAPI gives them for the adapters Dovrik boards come with, and what is no USB id.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ParseDeviceIdTest,
    ::testing::Values(
        // Hardware ids: vendor and product, no serial number.
        DeviceIdCase{R"(USB\VID_0403&PID_6001&REV_0600)", "0403:6001", ""},
        DeviceIdCase{R"(USB\VID_10C4&PID_EA60)", "10c4:ea60", ""},
        DeviceIdCase{R"(usb\vid_1a86&pid_7523&rev_0264)", "1a86:7523", ""},
        // Instance ids: the serial number is the instance part...
        DeviceIdCase{R"(USB\VID_0403&PID_6001\A50285BI)", "0403:6001", "A50285BI"},
        DeviceIdCase{R"(USB\VID_2341&PID_0043\75833353934351F0E1B1)", "2341:0043",
                     "75833353934351F0E1B1"},
        // ...unless Windows made it up for an adapter without one.
        DeviceIdCase{R"(USB\VID_1A86&PID_7523\5&2C24CE8&0&1)", "1a86:7523", ""},
        // One interface of a composite device.
        DeviceIdCase{R"(USB\VID_2E8A&PID_000A&MI_00\6&1A2B3C4D&0&0000)", "2e8a:000a", ""},
        // The FTDI driver's bus puts the serial number among the fields.
        DeviceIdCase{R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)", "0403:6001", "A50285BIA"},
        DeviceIdCase{R"(FTDIBUS\VID_0403+PID_6015\0000)", "0403:6015", ""},
        // Not USB, or not well formed: nothing.
        DeviceIdCase{R"(ACPI\PNP0501\1)", "", ""},
        DeviceIdCase{R"(USBSTOR\VID_0403&PID_6001\X)", "", ""},
        DeviceIdCase{R"(USB\VID_403&PID_6001\X)", "", ""},
        DeviceIdCase{R"(USB\VID_0403&PID_60G1\X)", "", ""},
        DeviceIdCase{R"(USB\ROOT_HUB30\4&1B3D2A&0&0)", "", ""}, DeviceIdCase{"USB", "", ""},
        DeviceIdCase{"", "", ""}));

} // namespace
} // namespace platform
