/*
 * Builds a fake sysfs and /dev tree with several kinds of serial port and checks what IdentifyPort
 * reports for one of them per case. SetUp lays out the whole tree before each case, so the port
 * under test stands among others whose driver or USB data must not leak into its result. The
 * expected values in the parameter list at the end repeat strings that SetUp writes, so a change
 * on one side needs the same change on the other.
 */
#include "platform/serial/PortIdentity.h"

#include "platform/serial/FakeSysfs.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace platform {
namespace {

using test::FakeTree;

struct IdentityCase {
    std::string port;
    std::string byId; // link name under serial/by-id, or empty
    std::string driver;
    // No value means the port must not be reported as USB; empty strings inside a value mean a USB
    // device that lacks those attributes.
    std::optional<UsbIdentity> usb;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IdentityCase; without it a failure would show the struct's raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.port;
}

// Laid out as Linux 6 does: usb-serial ports get a device of their own below the interface,
// cdc_acm binds the interface, serial-core puts "port" devices between a UART and its driver.
class PortIdentityTest : public ::testing::TestWithParam<IdentityCase> {
protected:
    void SetUp() override {
        const std::string hub = "pci0000:00/0000:00:14.0/usb1/";
        // The descriptors sit two levels above the device of ttyUSB0, so the lookup has to climb
        // from 1-2:1.0/ttyUSB0 past the interface 1-2:1.0 to 1-2.
        tree.device(hub + "1-2", "usb", "usb");
        tree.attribute(hub + "1-2", "idVendor", "0403");
        tree.attribute(hub + "1-2", "idProduct", "6001");
        tree.attribute(hub + "1-2", "serial", "A50285BI");
        tree.attribute(hub + "1-2", "manufacturer", "FTDI");
        tree.attribute(hub + "1-2", "product", "FT232R USB UART");
        tree.device(hub + "1-2/1-2:1.0", "ftdi_sio", "usb");
        tree.device(hub + "1-2/1-2:1.0/ttyUSB0", "ftdi_sio", "usb-serial");
        tree.tty("ttyUSB0", hub + "1-2/1-2:1.0/ttyUSB0");
        tree.byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");

        // A board that reports neither serial number nor maker: no such attribute files.
        tree.device(hub + "1-3", "usb", "usb");
        tree.attribute(hub + "1-3", "idVendor", "1a86");
        tree.attribute(hub + "1-3", "idProduct", "55d4");
        tree.attribute(hub + "1-3", "product", "USB Single Serial");
        tree.device(hub + "1-3/1-3:1.0", "cdc_acm", "usb");
        // Here the tty hangs directly on the interface, so the descriptors are one level up
        // instead of two.
        tree.tty("ttyACM0", hub + "1-3/1-3:1.0");
        tree.byId("usb-1a86_USB_Single_Serial-if00", "ttyACM0");

        tree.device("platform/serial8250", "serial8250");
        // The case for ttyS0 expects "serial8250", so neither "port" nor "ctrl" may be taken for
        // the driver on the way up.
        tree.device("platform/serial8250/serial8250:0", "ctrl", "serial-base");
        tree.device("platform/serial8250/serial8250:0/serial8250:0.0", "port", "serial-base");
        tree.tty("ttyS0", "platform/serial8250/serial8250:0/serial8250:0.0");
        // A PnP UART on Linux 6.5: the same serial-core devices below the "serial" driver.
        tree.device("pnp0/00:00", "serial", "pnp");
        tree.device("pnp0/00:00/00:00:0", "ctrl", "serial-base");
        tree.device("pnp0/00:00/00:00:0/00:00:0.0", "port", "serial-base");
        tree.tty("ttyS1", "pnp0/00:00/00:00:0/00:00:0.0");

        // A device with an unreadable vendor id is no USB device.
        tree.device("platform/odd", "");
        // "zz" is not hexadecimal while the product id is well formed: one bad id is enough to
        // expect no USB identity, and the driver "odd-uart" must still be found.
        tree.attribute("platform/odd", "idVendor", "zz");
        tree.attribute("platform/odd", "idProduct", "0001");
        tree.device("platform/odd/uart", "odd-uart");
        tree.tty("ttyODD0", "platform/odd/uart");

        tree.virtualTty("ttyV0");
    }

    FakeTree tree;
};

TEST_P(PortIdentityTest, ReadsDriverUsbDescriptorsAndById) {
    const IdentityCase& c = GetParam();
    const PortIdentity identity = IdentifyPort(c.port, tree.roots());
    EXPECT_EQ(identity.name, c.port);
    EXPECT_EQ(identity.devNode, tree.node(c.port));
    // Without a link the path has to be empty, not the bare by-id directory.
    EXPECT_EQ(identity.byIdPath, c.byId.empty() ? "" : tree.node("serial/by-id/" + c.byId));
    EXPECT_EQ(identity.driver, c.driver);
    // This must stop the test on a mismatch, since the lines below dereference identity.usb.
    ASSERT_EQ(identity.usb.has_value(), c.usb.has_value());
    if (c.usb) {
        // The attribute text is read as hexadecimal: "0403" has to come back as 0x0403, which is
        // 1027.
        EXPECT_EQ(identity.usb->vendorId, c.usb->vendorId);
        EXPECT_EQ(identity.usb->productId, c.usb->productId);
        EXPECT_EQ(identity.usb->serial, c.usb->serial);
        EXPECT_EQ(identity.usb->manufacturer, c.usb->manufacturer);
        EXPECT_EQ(identity.usb->product, c.usb->product);
    }
}

// Port names double as test name suffixes, so they must be unique and free of punctuation. ttyNONE
// is not in the tree at all and still expects its name and node path back.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortIdentityTest,
    ::testing::Values(
        IdentityCase{"ttyUSB0", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ftdi_sio",
                     UsbIdentity{0x0403, 0x6001, "A50285BI", "FTDI", "FT232R USB UART"}},
        IdentityCase{"ttyACM0", "usb-1a86_USB_Single_Serial-if00", "cdc_acm",
                     UsbIdentity{0x1a86, 0x55d4, "", "", "USB Single Serial"}},
        IdentityCase{"ttyS0", "", "serial8250", std::nullopt},
        IdentityCase{"ttyS1", "", "serial", std::nullopt},
        IdentityCase{"ttyODD0", "", "odd-uart", std::nullopt},
        IdentityCase{"ttyV0", "", "", std::nullopt}, IdentityCase{"ttyNONE", "", "", std::nullopt}),
    [](const ::testing::TestParamInfo<IdentityCase>& param) { return param.param.port; });

} // namespace
} // namespace platform
