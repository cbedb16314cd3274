// The Win32 serial device and port list under wine. scripts/windows.sh maps a pseudo-terminal whose
// other side echoes every byte as the COM port named by TOLVANE_TEST_ECHO_PORT.
#include "platform/serial/PortList.h"
#include "platform/serial/SerialDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace {

using platform::SerialDevice;

std::string EchoPort() {
    const char* port = std::getenv("TOLVANE_TEST_ECHO_PORT");
    return port != nullptr ? port : "";
}

// Every byte value, several times: the line must carry them all unchanged.
std::vector<std::uint8_t> AllByteValues(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

// Reads until count bytes came, as the reader thread does: wait, then take what is there.
std::vector<std::uint8_t> ReadCount(SerialDevice& device, std::size_t count) {
    std::vector<std::uint8_t> got;
    while (got.size() < count) {
        if (device.waitReadable() != SerialDevice::WaitResult::Readable) {
            break;
        }
        std::size_t held = 0;
        EXPECT_TRUE(device.available(held).ok());
        std::vector<std::uint8_t> chunk(std::max<std::size_t>(held, 1));
        std::size_t read = 0;
        EXPECT_TRUE(device.read(chunk, read).ok());
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(read));
    }
    return got;
}

class EchoPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (EchoPort().empty()) {
            GTEST_SKIP()
                << "TOLVANE_TEST_ECHO_PORT names no echoing port (scripts/windows.sh sets it)";
        }
        const platform::Status opened = device_.open(EchoPort(), 230400);
        ASSERT_TRUE(opened.ok()) << opened.text;
    }

    SerialDevice device_;
};

TEST(SerialPortWin32Test, NamesBecomeDevicePaths) {
    EXPECT_EQ(platform::ResolvePortPath("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(platform::ResolvePortPath("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(platform::ResolvePortPath("\\\\.\\COM12"), "\\\\.\\COM12");
    EXPECT_EQ(platform::ResolvePortPath(""), "");
}

TEST(SerialPortWin32Test, RefusesWhatCannotBeAPort) {
    SerialDevice device;
    EXPECT_EQ(device.open("", 230400).code, EINVAL);
    EXPECT_EQ(device.open(std::string("COM1\0x", 6), 230400).code, EINVAL);
    EXPECT_EQ(device.open("COM1", 0).code, EINVAL);
    EXPECT_EQ(device.open("COM219", 230400).code, ENOENT);
    // A file opens, but has no line settings.
    EXPECT_EQ(device.open("C:\\windows\\win.ini", 230400).code, ENOTTY);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.purge().code, EBADF);
    std::size_t written = 0;
    const std::uint8_t byte = 0;
    EXPECT_EQ(device.write({&byte, 1}, written).code, EBADF);
    EXPECT_EQ(device.waitReadable(), SerialDevice::WaitResult::Error);
}

TEST_F(EchoPortTest, EveryByteValueGoesOutAndComesBackUnchanged) {
    const std::vector<std::uint8_t> sent = AllByteValues(8192);
    std::size_t written = 0;
    // The echo comes back while the write is under way: the port is overlapped.
    auto reader = std::async(std::launch::async, [&] { return ReadCount(device_, sent.size()); });
    const platform::Status status = device_.write(sent, written);
    EXPECT_TRUE(status.ok()) << status.text;
    EXPECT_EQ(written, sent.size());
    EXPECT_EQ(reader.get(), sent);
}

TEST_F(EchoPortTest, ASecondOpenOfTheSameObjectIsRefused) {
    EXPECT_EQ(device_.open(EchoPort(), 230400).code, EALREADY);
    EXPECT_TRUE(device_.isOpen());
}

TEST_F(EchoPortTest, InterruptWakesAWaitAndEveryLaterOneUntilTheNextOpen) {
    auto waiter = std::async(std::launch::async, [&] { return device_.waitReadable(); });
    // The waiter may be asleep in WaitCommEvent or not there yet: either way it must return.
    device_.interrupt();
    EXPECT_EQ(waiter.get(), SerialDevice::WaitResult::Interrupted);
    EXPECT_EQ(device_.waitReadable(), SerialDevice::WaitResult::Interrupted);

    device_.close();
    ASSERT_TRUE(device_.open(EchoPort(), 230400).ok());
    const std::vector<std::uint8_t> sent{0x55, 0x00, 0xFF};
    std::size_t written = 0;
    ASSERT_TRUE(device_.write(sent, written).ok());
    EXPECT_EQ(ReadCount(device_, sent.size()), sent);
}

// Wine ends a wait on an idle line as aborted every few milliseconds: seconds without a byte (a
// board erasing its flash) must neither end the wait nor read as a hang-up.
TEST_F(EchoPortTest, AQuietLineIsNoHangUp) {
    auto waiter = std::async(std::launch::async, [&] { return device_.waitReadable(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::seconds(3)), std::future_status::timeout);
    device_.interrupt();
    EXPECT_EQ(waiter.get(), SerialDevice::WaitResult::Interrupted);
}

TEST_F(EchoPortTest, PurgeInputDropsWhatCameIn) {
    const std::vector<std::uint8_t> sent(64, 0xA5);
    std::size_t written = 0;
    ASSERT_TRUE(device_.write(sent, written).ok());
    ASSERT_EQ(device_.waitReadable(), SerialDevice::WaitResult::Readable);
    // The rest of the echo may still be on its way; purge until none is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t held = 1;
    while (held != 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(device_.purgeInput().ok());
        ASSERT_TRUE(device_.available(held).ok());
    }
    EXPECT_EQ(held, 0u);
    std::vector<std::uint8_t> buffer(64);
    std::size_t read = 1;
    EXPECT_TRUE(device_.read(buffer, read).ok());
    EXPECT_EQ(read, 0u);
}

TEST_F(EchoPortTest, ThePortListNamesTheMappedPortInNaturalOrder) {
    // Wine lists nothing through SetupAPI: this is the registry's device map.
    const std::vector<std::string> names = platform::ListSerialPorts();
    EXPECT_NE(std::find(names.begin(), names.end(), EchoPort()), names.end());
    const auto number = [](const std::string& name) { return std::stoul(name.substr(3)); };
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(number(names[i - 1]), number(names[i])) << names[i - 1] << " " << names[i];
    }
}

} // namespace
