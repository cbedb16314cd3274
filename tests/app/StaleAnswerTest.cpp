// Bytes the device sent before a block's last byte was written cannot answer that block, the SRAM
// stream included: it is answered once, after the last byte of its last piece. A scripted device
// on a pseudo-terminal plays each case on its own thread while the dialog runs the upload.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "UploadHarness.h"
#include "support/PtyPair.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

const Bytes kAck{0x01, 0x00, 0x00, 0x00};
const Bytes kAckTwice{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
const Bytes kChecksumRefusal{0x00, 0x01, 0x00, 0x01};

// Everything the host wrote until it closed the port, without a quiet time that a loaded
// machine could outlast: once the host is gone the test writes a marker into the port, and
// bytes on a line arrive in order, so what comes before the marker is all the host wrote.
Bytes WrittenUntilTheClose(test_support::PtyPair& device) {
    const Bytes marker{0x6D, 0x61, 0x72, 0x6B, 0x00, 0xFF};
    const int port = ::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(port, 0) << "the port could not be opened for the marker";
    if (port < 0) {
        return {};
    }
    EXPECT_EQ(::write(port, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    ::close(port);
    Bytes got;
    while (got.size() < marker.size() ||
           !std::equal(marker.rbegin(), marker.rend(), got.rbegin())) {
        const Bytes next = device.readExactly(1);
        if (next.empty()) {
            ADD_FAILURE() << "the marker did not come through";
            return got;
        }
        got.push_back(next.front());
    }
    got.resize(got.size() - marker.size());
    return got;
}

struct DoubleAnswerCase {
    const char* name;
    ImageTarget target;
    std::uint8_t type;
    const char* failTrace; // the end of the trace
};

void PrintTo(const DoubleAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class AppStaleAnswerTest : public UploadHarness,
                           public ::testing::WithParamInterface<DoubleAnswerCase> {
protected:
    void SetUp() override { ASSERT_TRUE(device_.ok()); }

    test_support::PtyPair device_{{.raw = true, .holdSlave = true}};
};

// The device answers the packet that announces the data twice, then refuses the data: the second
// answer, already there when the data goes out, must not be taken for the data's answer.
TEST_P(AppStaleAnswerTest, SecondAnswerToThePacketIsNotTakenForTheDataAnswer) {
    const Bytes payload = TestImages::Pattern(100, 61);
    const std::string path =
        images_.Write("fw.img", TestImages::File(GetParam().type, 0, 100, payload));
    Bytes packet;
    Bytes data;
    std::jthread device([&] {
        packet = device_.readExactly(20);
        device_.writeAll(kAckTwice);
        data = device_.readExactly(payload.size());
        device_.writeAll(kChecksumRefusal);
    });
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, device_.slavePath(), path, GetParam().target);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 0);
    });
    device.join();
    // The dialog has closed the port.
    const Bytes after = WrittenUntilTheClose(device_);
    EXPECT_EQ(packet.size(), 20u);
    EXPECT_EQ(data, payload);
    // Nothing follows a refused block: no final packet.
    EXPECT_TRUE(after.empty()) << after.size();
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Error: Upload failed. Please try again."}));
    EXPECT_TRUE(Trace().ends_with(GetParam().failTrace)) << Trace();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, AppStaleAnswerTest,
    ::testing::Values(DoubleAnswerCase{"Sram", ImageTarget::Sram, 0x33,
                                       "[RECV] response ack : 0 , nak : 1 , end : 0x1 \n"
                                       "----- SRAM upload fail \n"},
                      DoubleAnswerCase{"Qspi", ImageTarget::Qspi, 0x66,
                                       "response ack : 0 , nak : 1 , end : 0x1 \n"
                                       "----- Flash upload fail \n"}),
    [](const auto& p) { return std::string(p.param.name); });

class AppEarlySramAnswerTest : public UploadHarness {
protected:
    void SetUp() override { ASSERT_TRUE(device_.ok()); }

    test_support::PtyPair device_{{.raw = true, .holdSlave = true}};
};

// Bytes that come while the pieces still go out cannot answer the stream, which the device answers
// only once it has the last byte: here a refusal sent after the first piece, then the real
// acknowledgement after the last. The pseudo-terminal holds far less than the image, so the host
// cannot have written the last piece before the device has read most of the stream, long after
// the early bytes were sent.
TEST_F(AppEarlySramAnswerTest, BytesBeforeTheLastByteAreNotTheStreamAnswer) {
    const Bytes payload = TestImages::Pattern(64 * 1024, 62);
    const auto file =
        TestImages::File(0x33, 0, static_cast<std::uint32_t>(payload.size()), payload);
    const std::string path = images_.Write("fw.img", file);
    Bytes load;
    Bytes data;
    Bytes final;
    std::jthread device([&] {
        load = device_.readExactly(20);
        device_.writeAll(kAck);
        data = device_.readExactly(4096);
        device_.writeAll(kChecksumRefusal);
        const Bytes rest = device_.readExactly(payload.size() - data.size());
        data.insert(data.end(), rest.begin(), rest.end());
        device_.writeAll(std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01});
        final = device_.readExactly(20);
    });
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, device_.slavePath(), path, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 1);
    });
    device.join();
    EXPECT_EQ(data, payload);
    // The final packet repeats the load packet, apart from its keep field (already zero for SRAM).
    EXPECT_EQ(final, load);
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Info: Firmware upload success !"}));
    EXPECT_TRUE(Trace().ends_with("[RECV] response ack : 1 , nak : 0 , end : 0x1 \n"
                                  "----- SRAM Upload End \n"
                                  "----- SRAM upload success \n"))
        << Trace();
}

} // namespace
