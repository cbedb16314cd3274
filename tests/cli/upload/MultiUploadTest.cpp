// The pieces of an upload to several ports that need no child: the ports' labels and a board
// named twice. The uploads themselves run end to end in tests/e2e.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/upload/MultiUpload.h"

namespace cli {
namespace {

TEST(MultiUploadTest, LabelIsTheNameUnderDevElseAsGiven) {
    const std::map<std::string, std::string> cases{
        {"/dev/ttyUSB0", "ttyUSB0"},  {"/dev/pts/7", "pts/7"},
        {"ttyUSB0", "ttyUSB0"},       {"usb:0403:6001:A50285BI", "usb:0403:6001:A50285BI"},
        {"/tmp/board", "/tmp/board"}, {"/dev/", "/dev/"},
        {"/devices/x", "/devices/x"},
    };
    for (const auto& [port, label] : cases) {
        EXPECT_EQ(PortLabel(port), label) << port;
    }
}

TEST(MultiUploadTest, RepeatedPortComparesDevicesNotSpellings) {
    // Stands for the system: a by-id link and a name lead to the same node.
    const std::map<std::string, std::string> devices{
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI-if00", "/dev/ttyUSB0"},
        {"ttyUSB1", "/dev/ttyUSB1"},
        {"usb:0403:6001:B", "/dev/ttyUSB1"},
        {"ttyACM0", "/dev/ttyACM0"},
    };
    const auto resolve = [&devices](const std::string& port) { return devices.at(port); };
    struct Case {
        std::vector<std::string> ports;
        std::string repeated;
    };
    const std::vector<Case> cases{
        {{"ttyUSB0", "ttyUSB1", "ttyACM0"}, ""},
        {{"ttyUSB0", "ttyUSB0"}, "ttyUSB0"},
        {{"ttyUSB0", "ttyACM0", "/dev/serial/by-id/usb-FTDI-if00"},
         "/dev/serial/by-id/usb-FTDI-if00"},
        {{"usb:0403:6001:B", "ttyACM0", "ttyUSB1", "ttyUSB0", "/dev/ttyUSB0"}, "ttyUSB1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RepeatedPort(c.ports, resolve), c.repeated) << ::testing::PrintToString(c.ports);
    }
}

} // namespace
} // namespace cli
