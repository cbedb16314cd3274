// A device that does not answer: the response timer ends the wait. The dialog runs on the manual
// clock, which jumps to the timer's deadline once the dialog has nothing else to do: the device
// stays silent for the whole response time-out without the test waiting for it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DialogHarness.h"
#include "TestImages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserInput.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "support/PtyPair.h"

namespace ui = platform::ui;
namespace headless = platform::ui::headless;
namespace input = platform::ui::input;
using namespace std::chrono_literals;

namespace {

class AppResponseTimerTest : public DialogHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.ok());
        backend_.useManualClock();
        recorder_.JumpToDeadlinesWhenIdle();
        path_ =
            images_.Write("fw.img", TestImages::File(0x33, 0, 100, TestImages::Pattern(100, 50)));
    }
    std::optional<int> ConnectAndUpload(CMirrowenDlg& dlg) {
        input::TypeText(dlg.GetSafeHwnd(), res::IDC_COMBO_COM, device_.slavePath());
        input::TypeText(dlg.GetSafeHwnd(), res::IDC_EDIT_IMAGE, path_);
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
        EXPECT_TRUE(ServeUntil(
            [&] { return dlg.IsConnected() && ControlText(dlg, res::IDC_EDIT_IMAGE) == path_; }));
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
        EXPECT_TRUE(ServeUntil([&] { return UploadsHandled() == 1; }, 30s));
        return dlg.LastUploadResult();
    }

    test_support::PtyPair device_{{.raw = true, .holdSlave = true}};
    TestImages images_;
    std::string path_;
};

TEST_F(AppResponseTimerTest, SilentDeviceGetsTheTimeoutBoxThenTheFailure) {
    std::optional<ui::TimePoint::duration> waited;
    const ui::TimePoint start = backend_.now();
    backend_.setMessageBoxScript([&](const headless::MessageBoxRecord& box) {
        if (box.caption == "Timeout") {
            waited = backend_.now() - start;
        }
        return ui::IDOK;
    });
    RunDialog([&](CMirrowenDlg& dlg) {
        EXPECT_EQ(ConnectAndUpload(dlg), 0);
        const ui::ProgressBar bar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
        EXPECT_EQ(bar.GetPos(), 0);
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
    });
    // The clock moved only for the response timer, armed with the load packet.
    EXPECT_EQ(waited, ui::TimePoint::duration(3000ms));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Timeout");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_EQ(boxes[1].caption + ": " + boxes[1].text, "Error: Upload failed. Please try again.");
    EXPECT_TRUE(Trace().ends_with("[SEND] update packet, send 20 byte \n"
                                  "[RECV] response ack : 0 , nak : 0 \n"
                                  "----- SRAM upload fail \n"))
        << Trace();
    // The load packet and nothing after it.
    EXPECT_EQ(device_.drain().size(), 20u);
}

TEST_F(AppResponseTimerTest, AnswerArrivingWhileTheTimeoutBoxIsOpenStillFails) {
    int ackSeenUnderTheBox = -1;
    backend_.setMessageBoxScript([&](const headless::MessageBoxRecord& box) {
        if (box.caption == "Timeout") {
            device_.writeAll(std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00});
            // The collector takes the answer on its own thread while the box is open.
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!g_bResponseReady && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            ackSeenUnderTheBox = g_bAck;
        }
        return ui::IDOK;
    });
    RunDialog([&](CMirrowenDlg& dlg) { EXPECT_EQ(ConnectAndUpload(dlg), 0); });
    EXPECT_EQ(ackSeenUnderTheBox, 1);
    EXPECT_EQ(BoxLines().back(), "Error: Upload failed. Please try again.");
    EXPECT_TRUE(Trace().ends_with("[RECV] response ack : 1 , nak : 0 \n----- SRAM upload fail \n"))
        << Trace();
}

} // namespace
