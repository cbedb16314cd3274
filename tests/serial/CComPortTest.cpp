#include "serial/CComPort.h"

#include "serial/HeadlessUi.h"
#include "support/Eventually.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Compared word for word with the text of the box, so it has to match the message in the port
// exactly.
constexpr const char* kOpenFailure = "Please check that the USB cable and COM Port.";

// Takes what is buffered now and does not wait for more. Callers first wait until the expected
// bytes have arrived, or the result could be cut short.
std::vector<std::uint8_t> Drain(CComPort& port) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t byte = 0;
    while (port.ReadByte(byte) == 1) {
        bytes.push_back(byte);
    }
    return bytes;
}

// Threads of this process, as the kernel counts them: a thread that has ended is gone from
// the list even before it is joined.
std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

// The thread count before the port starts its reader. A runtime may start helper threads of
// its own at the first thread creation (ThreadSanitizer does), so one thread is run first.
std::size_t ThreadCountBeforeOpen() {
    std::thread([] {}).join();
    return ThreadCount();
}

class CComPortTest : public testing::Test {
protected:
    test_support::PtyPair pty;
    HeadlessUi ui;
    CComPort port;
};

TEST_F(CComPortTest, OpensWritesAndReceives) {
    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    EXPECT_EQ(port.m_bOpen, 1);
    EXPECT_TRUE(port.LastError().ok());

    std::vector<std::uint8_t> packet(8192);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        // The cast keeps the low byte: index 37 gives 259, stored as 3. As 7 is odd, each run of
        // 256 bytes holds every value once, so lost or shifted data shows up.
        packet[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> received;
    // The device reads while the port writes. A terminal buffers a limited amount, and a packet
    // this large could stall the write if nobody were reading.
    std::thread device([&] { received = pty.readExactly(packet.size(), 5s); });
    EXPECT_EQ(port.Write(packet.data(), static_cast<std::uint32_t>(packet.size())), packet.size());
    device.join();
    EXPECT_EQ(received, packet);

    EXPECT_EQ(port.IsRxDataAvailable(), 0);
    const std::vector<std::uint8_t> answer{0x01, 0x00, 0x11, 0x13}; // XON/XOFF values pass through
    ASSERT_TRUE(pty.writeAll(answer));
    // The reader thread moves the bytes into the buffer in its own time, so the count has to be
    // polled.
    ASSERT_TRUE(Eventually([&] { return port.m_pRxBuffer->Count() == 4; }));
    EXPECT_EQ(port.IsRxDataAvailable(), 1);
    EXPECT_EQ(Drain(port), answer);
    EXPECT_EQ(port.IsRxDataAvailable(), 0);
    EXPECT_TRUE(ui.BoxTexts().empty());
}

TEST_F(CComPortTest, ReopenOnTheSameObjectPurgesWhatWasHeld) {
    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    // A marker that must survive closing and reopening: the open may purge received bytes but not
    // the packet state.
    port.m_updatePacket.verify = 0xCAFEF00D;
    port.Close();
    EXPECT_EQ(port.m_bOpen, 0);

    // The driver keeps what arrives while the line is closed; stale bytes sit in our buffer too.
    ASSERT_TRUE(pty.writeAll(std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE}));
    // Puts a stale byte directly into the port's own buffer, beside the three waiting in the
    // driver. After the reopen neither kind may be seen.
    port.m_pRxBuffer->Put(0xDD);

    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    EXPECT_EQ(port.m_pRxBuffer->Count(), 0);
    EXPECT_EQ(port.m_updatePacket.verify, 0xCAFEF00Du);
    const std::vector<std::uint8_t> fresh{0x01, 0x02};
    ASSERT_TRUE(pty.writeAll(fresh));
    ASSERT_TRUE(Eventually([&] { return port.m_pRxBuffer->Count() == 2; }));
    EXPECT_EQ(Drain(port), fresh);
}

TEST_F(CComPortTest, SecondObjectOnAHeldPortFailsWithTheMessage) {
    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    CComPort other;
    EXPECT_EQ(other.Open(pty.slavePath(), 230400), 0);
    EXPECT_EQ(other.m_bOpen, 0);
    // The second open must report the line as busy, and its failure must not disturb the first
    // object, which the end of the test checks.
    EXPECT_EQ(other.LastError().code, EBUSY) << other.LastError().text;
    ASSERT_EQ(ui.BoxTexts(), std::vector<std::string>{kOpenFailure});
    EXPECT_EQ(ui.BoxTypes().front(), platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(other.Write(reinterpret_cast<const std::uint8_t*>("x"), 1), 0);

    // The holder is unaffected.
    const std::vector<std::uint8_t> bytes{0x5A};
    ASSERT_TRUE(pty.writeAll(bytes));
    ASSERT_TRUE(Eventually([&] { return port.IsRxDataAvailable() == 1; }));
    EXPECT_EQ(Drain(port), bytes);
}

TEST_F(CComPortTest, MissingDeviceFailsWithTheMessageAndTheReason) {
    EXPECT_EQ(port.Open("/dev/tolvane-no-such-port", 230400), 0);
    EXPECT_EQ(port.m_bOpen, 0);
    EXPECT_EQ(port.LastError().code, ENOENT) << port.LastError().text;
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{kOpenFailure});

    // A failed open leaves the object usable.
    EXPECT_EQ(port.Open(pty.slavePath(), 230400), 1);
    EXPECT_TRUE(port.LastError().ok());
}

TEST_F(CComPortTest, BaudZeroIsRefusedWithTheMessage) {
    EXPECT_EQ(port.Open(pty.slavePath(), 0), 0);
    EXPECT_EQ(port.m_bOpen, 0);
    EXPECT_FALSE(port.LastError().ok());
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{kOpenFailure});
}

TEST_F(CComPortTest, CloseWithTheReaderWaitingReturnsPromptly) {
    const std::size_t before = ThreadCountBeforeOpen();
    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    // An open port has exactly one extra thread, its reader.
    EXPECT_EQ(ThreadCount(), before + 1);

    const auto start = std::chrono::steady_clock::now();
    port.Close();
    // The reader is idle here, so the close has to wake it. The limit would catch a close that
    // waited for a long read to time out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(port.m_bOpen, 0);
    // Checked without polling: the reader must be gone by the time Close returns.
    EXPECT_EQ(ThreadCount(), before);

    port.Close(); // closed already: nothing happens
    EXPECT_EQ(port.m_bOpen, 0);
}

TEST_F(CComPortTest, WriteOnAClosedPortSendsNothing) {
    const std::uint8_t byte = 0x57;
    EXPECT_EQ(port.Write(&byte, 1), 0); // never opened

    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    port.Close();
    EXPECT_EQ(port.Write(&byte, 1), 0);
    // Listens for 50 ms on the device side to confirm that neither refused write put a byte on the
    // line.
    EXPECT_TRUE(pty.readExactly(1, 50ms).empty());
}

TEST_F(CComPortTest, HangUpEndsTheReaderQuietly) {
    const std::size_t before = ThreadCountBeforeOpen();
    ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    EXPECT_FALSE(port.LineGone());
    pty.closeMaster();
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before; }));
    // The driver's word, kept for whoever reports the failed upload.
    EXPECT_TRUE(port.LineGone());
    EXPECT_EQ(port.m_bOpen, 1); // the port stays open until the user disconnects
    const std::uint8_t byte = 0x57;
    EXPECT_EQ(port.Write(&byte, 1), 0);
    EXPECT_TRUE(ui.BoxTexts().empty());

    const auto start = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(port.m_bOpen, 0);

    // A new open starts with a line that is there.
    test_support::PtyPair other;
    ASSERT_EQ(port.Open(other.slavePath(), 230400), 1);
    EXPECT_FALSE(port.LineGone());
}

TEST(CComPortLifetimeTest, DestroyingAnOpenPortStopsTheReaderAndFreesTheLine) {
    test_support::PtyPair pty;
    HeadlessUi ui;
    const std::size_t before = ThreadCountBeforeOpen();
    {
        CComPort port;
        ASSERT_EQ(port.Open(pty.slavePath(), 230400), 1);
    }
    EXPECT_EQ(ThreadCount(), before);
    CComPort again;
    EXPECT_EQ(again.Open(pty.slavePath(), 230400), 1);
    EXPECT_TRUE(ui.BoxTexts().empty());
}

} // namespace
