#include "serial/TransferState.h"

#include "serial/HeadlessUi.h"
#include "support/Eventually.h"
#include "support/PtyPair.h"
#include "support/SleepingThread.h"
#include "support/Watchdog.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace ui = platform::ui;

constexpr std::size_t kPacketSize = 20;

// Copies the four bytes into a vector, so that a failed comparison prints both sides.
Bytes ResponseNow() {
    return {g_response[0], g_response[1], g_response[2], g_response[3]};
}

// The open link of a running dialog: the port on a pseudo-terminal whose master plays the
// device, the collector running, a connection active.
class TransferStateTest : public testing::Test {
protected:
    void SetUp() override {
        g_pComPort = new CComPort;
        // A failed open leaves SetUp here, before the collector starts; the test body is then
        // skipped, but TearDown still runs.
        ASSERT_EQ(g_pComPort->Open(pty.slavePath(), 230400), 1);
        StartCollectorThread();
        // Without an active connection WaitForResponse returns g_bAck at once, so no exchange
        // could be tested.
        g_bActive = 1;
    }

    void TearDown() override {
        g_bActive = 0;
        // Some tests have already called ShutdownLink themselves, so it has to accept a second
        // call with no port left.
        ShutdownLink();
        // The watchdog ends a wait by clearing g_bActive, which yields 0, a result several tests
        // expect. This check keeps such a rescue from passing as a success.
        EXPECT_FALSE(watchdog.expired()) << "a wait was ended only by the watchdog";
    }

    // The first half of an exchange: clear, write a packet, arm the latch.
    void SendPacketAndArm() {
        // The old answer has to be cleared before the write, because a new one may arrive right
        // after it. Arming last loses nothing: bytes that come earlier stay in the receive buffer
        // until the collector is armed. g_bResponseReady is not touched, since a completed wait
        // leaves it 0.
        g_bAck = 0;
        g_response.Clear();
        g_bExpectResponse = 0;
        const std::array<std::uint8_t, kPacketSize> packet{0x57, 0x33};
        EXPECT_EQ(g_pComPort->Write(packet.data(), kPacketSize), kPacketSize);
        g_bExpectResponse = 1;
    }

    // The device answers each packet it receives, on its own thread.
    std::jthread AnswerEachPacket(std::vector<Bytes> answers) {
        // The thread uses the fixture's pty, so the returned jthread must end before the fixture
        // does. As a local of the test body it is joined there, after 5 seconds at the latest if a
        // packet is missing.
        return std::jthread([this, answers = std::move(answers)] {
            for (const Bytes& answer : answers) {
                // Reading a whole packet before each answer keeps the two sides in step: answer n
                // cannot leave before packet n has arrived.
                if (pty.readExactly(kPacketSize, 5s).size() != kPacketSize) {
                    return;
                }
                // ASSERT_TRUE returns from this lambda alone; the test itself runs on.
                ASSERT_TRUE(pty.writeAll(answer));
            }
        });
    }

    HeadlessUi ui;
    test_support::PtyPair pty;
    // Clearing g_bActive ends a wait for a response that a lost wake-up would leave hanging.
    test_support::Watchdog watchdog{10s, [] { g_bActive = 0; }};
};

struct AnswerCase {
    const char* name;
    Bytes answer;
    int result;
};

// Without this operator gtest would print a case as raw bytes.
std::ostream& operator<<(std::ostream& os, const AnswerCase& c) {
    return os << c.name;
}

class ResponseValueTest : public TransferStateTest,
                          public testing::WithParamInterface<AnswerCase> {};

// The answer 01 FF FF FF gives 1 and 02 00 00 00 gives 0, so neither the later bytes nor a merely
// nonzero first byte decides. The wait also has to leave both flags at 0 for the next exchange,
// with the answer still readable.
TEST_P(ResponseValueTest, OnlyByteZeroEqualToOneAcknowledges) {
    const AnswerCase& c = GetParam();
    auto device = AnswerEachPacket({c.answer});
    SendPacketAndArm();
    EXPECT_EQ(WaitForResponse(), c.result);
    EXPECT_EQ(ResponseNow(), c.answer);
    EXPECT_EQ(g_bResponseReady, 0);
    EXPECT_EQ(g_bExpectResponse, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResponseValueTest,
    testing::Values(AnswerCase{"Ack", {0x01, 0x00, 0x00, 0x00}, 1},
                    AnswerCase{"Nak", {0x00, 0x01, 0x00, 0x00}, 0},
                    AnswerCase{"ByteZeroTwo", {0x02, 0x00, 0x00, 0x00}, 0},
                    AnswerCase{"AckWithOtherBytesSet", {0x01, 0xFF, 0xFF, 0xFF}, 1},
                    AnswerCase{"AllZero", {0x00, 0x00, 0x00, 0x00}, 0}),
    [](const testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

// Arming clears g_response but not the receive buffer, so four bytes that came before the packet
// are taken as its answer. Byte zero is 0x01, hence the result 1 although no device replied.
TEST_F(TransferStateTest, FourEarlyBytesBecomeTheNextAnswer) {
    const Bytes early{0x01, 0x02, 0x03, 0x04};
    ASSERT_TRUE(pty.writeAll(early));
    ASSERT_TRUE(Eventually([] { return g_pComPort->m_pRxBuffer->Count() == 4; }));
    // Not armed: the collector leaves them where they are.
    EXPECT_EQ(ResponseNow(), Bytes(4, 0));

    SendPacketAndArm();
    EXPECT_EQ(WaitForResponse(), 1);
    EXPECT_EQ(ResponseNow(), early);
}

// The first answer is one byte too long. The collector takes 00 09 09 09 and leaves 01, which then
// joins 07 08 09 to form the second response, so the second wait returns 1 for an answer that
// began with 07.
TEST_F(TransferStateTest, AFifthByteWaitsForTheNextExchange) {
    auto device = AnswerEachPacket({{0x00, 0x09, 0x09, 0x09, 0x01}, {0x07, 0x08, 0x09}});
    SendPacketAndArm();
    EXPECT_EQ(WaitForResponse(), 0);
    EXPECT_EQ(ResponseNow(), (Bytes{0x00, 0x09, 0x09, 0x09}));
    ASSERT_TRUE(Eventually([] { return g_pComPort->m_pRxBuffer->Count() == 1; }));

    SendPacketAndArm();
    EXPECT_EQ(WaitForResponse(), 1);
    EXPECT_EQ(ResponseNow(), (Bytes{0x01, 0x07, 0x08, 0x09}));
}

TEST_F(TransferStateTest, AnAbandonedPartialResponseDoesNotShiftTheNext) {
    SendPacketAndArm();
    ASSERT_TRUE(pty.writeAll(Bytes{0x01, 0x01}));
    // An empty buffer together with byte 1 in place shows that the collector has stored both bytes
    // and is in the middle of a response when the exchange is given up.
    ASSERT_TRUE(
        Eventually([] { return g_response[1] == 0x01 && g_pComPort->m_pRxBuffer->Count() == 0; }));
    // The response timer gives up on it.
    g_bAck = 0;
    g_bResponseReady = 1;
    g_bExpectResponse = 0;
    EXPECT_EQ(WaitForResponse(), 0);

    // The next response has to start at index 0 again. Were the collector to go on at index 2, the
    // first two bytes would land there, giving 00 00 01 00 and a result of 0.
    auto device = AnswerEachPacket({{0x01, 0x00, 0x00, 0x00}});
    SendPacketAndArm();
    EXPECT_EQ(WaitForResponse(), 1);
    EXPECT_EQ(ResponseNow(), (Bytes{0x01, 0x00, 0x00, 0x00}));
}

// The procedures run exchanges back to back: each arming follows the previous latch at once,
// and no arming may be lost to the collector finishing the previous response.
TEST_F(TransferStateTest, ManyExchangesBackToBack) {
    constexpr int kExchanges = 300;
    std::vector<Bytes> answers;
    for (int i = 0; i < kExchanges; ++i) {
        // Byte 1 carries the exchange number modulo 256, so an answer left over from the previous
        // exchange is noticed. For i = 299 the answer is 01 2B 00 00, since 299 % 3 is 2 and 299 -
        // 256 is 43.
        answers.push_back({static_cast<std::uint8_t>(i % 3 == 0 ? 0x00 : 0x01),
                           static_cast<std::uint8_t>(i), 0, 0});
    }
    auto device = AnswerEachPacket(answers);
    // Once the watchdog has fired, g_bActive stays 0 and no later wait would block, so going on
    // would prove nothing.
    for (int i = 0; i < kExchanges && !watchdog.expired(); ++i) {
        SendPacketAndArm();
        ASSERT_EQ(WaitForResponse(), i % 3 == 0 ? 0 : 1) << "exchange " << i;
        ASSERT_EQ(ResponseNow(), answers[static_cast<std::size_t>(i)]) << "exchange " << i;
    }
}

TEST_F(TransferStateTest, WaitWithoutAnActiveConnectionReturnsTheAckAtOnce) {
    // Trying both values shows that the result is g_bAck itself and not a fixed 0.
    for (int ack : {0, 1}) {
        g_bAck = ack;
        g_bResponseReady = 0;
        g_bActive = 0;
        EXPECT_EQ(WaitForResponse(), ack);
    }
}

// Whether a thread of this process sleeps in a futex wait (a condition variable's): the
// kernel's view of it (/proc), which no machine load can fake.
bool SleepsOnAFutex(pid_t tid) {
    const std::optional<test_support::SleepingCall> call = test_support::SleepingIn(tid);
    return call && call->number == SYS_futex;
}

TEST_F(TransferStateTest, AnotherThreadClearingActiveEndsTheWait) {
    SendPacketAndArm();
    const pid_t waiter = ::gettid();
    std::atomic<bool> asleep = false;
    std::jthread disconnect([&] {
        // Cleared once the wait sleeps (nothing else puts this thread to sleep meanwhile), so
        // that the store has to wake it.
        asleep = Eventually([&] { return SleepsOnAFutex(waiter); }, 20s);
        g_bActive = 0;
    });
    EXPECT_EQ(WaitForResponse(), 0);
    disconnect.join();
    EXPECT_TRUE(asleep) << "the wait never slept";
}

TEST_F(TransferStateTest, ResetResponseOnAnOpenPortClearsResponseAndBuffer) {
    ASSERT_TRUE(pty.writeAll(Bytes{0x05, 0x06}));
    ASSERT_TRUE(Eventually([] { return g_pComPort->m_pRxBuffer->Count() == 2; }));
    // Setting the first and the last byte shows that the whole response is cleared, not just its
    // start.
    g_response.Store(0, 0x01);
    g_response.Store(3, 0x04);
    EXPECT_EQ(ResetResponse(), 1);
    EXPECT_EQ(ResponseNow(), Bytes(4, 0));
    EXPECT_EQ(g_pComPort->m_pRxBuffer->Count(), 0);
}

TEST_F(TransferStateTest, ResetResponseWithoutAnOpenPortChangesNothing) {
    g_pComPort->Close();
    // The buffer outlives Close, so a byte can be put in directly to show that a refused reset
    // leaves it there.
    g_pComPort->m_pRxBuffer->Put(0x05);
    g_response.Store(0, 0x01);
    EXPECT_EQ(ResetResponse(), 0);
    EXPECT_EQ(ResponseNow(), (Bytes{0x01, 0, 0, 0}));
    EXPECT_EQ(g_pComPort->m_pRxBuffer->Count(), 1);

    ShutdownLink();
    EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
    EXPECT_EQ(ResetResponse(), 0);
}

TEST_F(TransferStateTest, ShutdownLinkClosesStopsAndDeletesPromptly) {
    // This object lives on the stack: ShutdownLink may join it and must clear the pointer, but
    // must not delete it.
    std::jthread progress([] {});
    g_pProgressThread = &progress;
    // Leaves an exchange armed and unanswered, so the shutdown has to stop a collector that is
    // still expecting bytes.
    SendPacketAndArm();

    const auto start = std::chrono::steady_clock::now();
    ShutdownLink();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
    EXPECT_FALSE(g_hCollectorThread.joinable());
    EXPECT_EQ(static_cast<std::jthread*>(g_pProgressThread), nullptr);
    EXPECT_EQ(g_bCollectorRun, 0);
    EXPECT_EQ(g_bExpectResponse, 0);
    EXPECT_EQ(g_bResponseReady, 0);
    // The line is free again.
    CComPort other;
    EXPECT_EQ(other.Open(pty.slavePath(), 230400), 1);
}

TEST_F(TransferStateTest, StartCollectorThreadResetsTheLatch) {
    g_bAck = 1;
    g_bResponseReady = 1;
    g_bExpectResponse = 1;
    StartCollectorThread(); // already running: the same thread goes on
    EXPECT_EQ(g_bAck, 0);
    EXPECT_EQ(g_bResponseReady, 0);
    EXPECT_EQ(g_bExpectResponse, 0);
    EXPECT_EQ(g_bCollectorRun, 1);

    // A full exchange shows that the running collector still works after its flags were reset
    // under it.
    auto device = AnswerEachPacket({{0x01, 0x00, 0x00, 0x00}});
    SendPacketAndArm();
    EXPECT_EQ(WaitForResponse(), 1);
}

// The dialog's Enter and Escape end the process without ShutdownLink: the collector must be
// stopped on the way out rather than abort the process as a still-running thread object.
TEST(CollectorThreadTest, AProcessEndingWithoutShutdownLinkExitsCleanly) {
    // The threadsafe style runs the test binary again for the child, so the child does not inherit
    // a fork of a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit destroys the static objects. A std::thread still joinable at that point would call
    // std::terminate, and the child would end by a signal instead of with code 0.
    EXPECT_EXIT(
        {
            StartCollectorThread();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PumpMessagesTest, ReturnsAtOnceOnAnEmptyQueue) {
    HeadlessUi ui;
    const auto start = std::chrono::steady_clock::now();
    PumpMessages();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

// A window to post to: an empty modal dialog that runs a test body once it is open.
constexpr ui::UINT kEndWait = ui::WM_USER + 100;
constexpr ui::UINT_PTR kResponseTimer = 2;
const ui::DialogTemplate kHostTemplate{.id = 1,
                                       .caption = "host",
                                       .style = ui::WS_POPUP | ui::WS_CAPTION,
                                       .exStyle = 0,
                                       .x = 0,
                                       .y = 0,
                                       .cx = 100,
                                       .cy = 40,
                                       .font = {},
                                       .controls = {},
                                       .initData = {}};

// Runs the test body from OnInitDialog, so a WaitForResponse in it happens while the window exists
// but before DoModal has returned. Messages sent to the window reach the handlers below only if
// something in the body pumps the queue, which is what the tests count.
class HostDialog : public ui::Dialog {
public:
    explicit HostDialog(std::function<void(HostDialog&)> body)
        : Dialog(kHostTemplate), m_body(std::move(body)) {}

    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        m_body(*this);
        // A fatal assertion in the body leaves only the body, so the dialog is still closed and
        // DoModal returns.
        EndDialog(ui::IDOK);
        return true;
    }

    // Disconnect's part in a pending wait.
    ui::LRESULT OnEndWait(ui::WPARAM, ui::LPARAM) {
        ++endWaits;
        g_bActive = 0;
        return 0;
    }

    // The response timer's part: a forced negative answer.
    void OnTimer(ui::UINT_PTR id) {
        if (id == kResponseTimer) {
            // The timer would otherwise repeat, and the count of timeouts could pass 1.
            KillTimer(kResponseTimer);
            ++timeouts;
            g_bAck = 0;
            g_bResponseReady = 1;
            g_bExpectResponse = 0;
        }
    }

    int endWaits = 0;
    int timeouts = 0;

protected:
    const ui::MessageMapBase* GetMessageMap() const override {
        // Static because the caller receives a pointer to the map, which has to stay valid after
        // the return.
        static const ui::MessageMap<HostDialog> map{
            ui::OnMessage(kEndWait, &HostDialog::OnEndWait),
            ui::OnTimer(&HostDialog::OnTimer),
        };
        return &map;
    }

private:
    std::function<void(HostDialog&)> m_body;
};

TEST_F(TransferStateTest, APostedMessageThatClearsActiveEndsTheWaitWithZero) {
    int result = -1;
    HostDialog host([&](HostDialog& dialog) {
        SendPacketAndArm();
        // Posted before the wait begins and handled on this same thread, so the handler can run
        // only if WaitForResponse pumps messages.
        dialog.PostMessage(kEndWait);
        result = WaitForResponse();
    });
    host.DoModal();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.endWaits, 1);
}

// Nothing answers the packet. The 20 ms timer has to be delivered by the wait itself, and its
// handler sets g_bAck to 0 and g_bResponseReady to 1, which ends the wait with 0.
TEST_F(TransferStateTest, TheResponseTimerEndsASilentWaitWithZero) {
    int result = -1;
    HostDialog host([&](HostDialog& dialog) {
        SendPacketAndArm();
        dialog.SetTimer(kResponseTimer, 20);
        result = WaitForResponse();
    });
    host.DoModal();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.timeouts, 1);
}

TEST_F(TransferStateTest, AWaitWithoutAnActiveConnectionDoesNotPump) {
    HostDialog host([&](HostDialog& dialog) {
        dialog.PostMessage(kEndWait);
        dialog.PostMessage(kEndWait);
        g_bActive = 0;
        g_bAck = 1;
        // Returns the g_bAck set above while both messages are still queued. The PumpMessages call
        // that follows then has to handle both in one go and leave the queue empty.
        EXPECT_EQ(WaitForResponse(), 1);
        EXPECT_EQ(dialog.endWaits, 0);
        PumpMessages();
        EXPECT_EQ(dialog.endWaits, 2);
        ui::Msg msg;
        EXPECT_FALSE(ui::PeekMessage(msg, ui::PM_NOREMOVE));
    });
    host.DoModal();
}

} // namespace
