// Disconnect and the close command arriving while an upload serves the window's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UploadHarness.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserInput.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;
namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

namespace {

class AppLinkLossTest : public UploadHarness {
protected:
    void SetUp() override {
        // The first answer comes late, so clicks posted while the load packet goes out are
        // handled by its wait, never after an answer that beat them to it.
        StartSim({"--fault", "0:delay=500"});
        path_ = images_.Write("fw.img",
                              TestImages::File(0x33, 0, 12000, TestImages::Pattern(12000, 40)));
    }
    // Runs `act` once, when the trace prints a line that starts with `line`.
    void AtTrace(const std::string& line, std::function<void()> act) {
        onTrace_ = [this, line, act = std::move(act), done = false](std::string_view text) mutable {
            if (!done && text.starts_with(line)) {
                done = true;
                act();
            }
        };
    }
    std::string path_;
};

TEST_F(AppLinkLossTest, DisconnectDuringAWaitEndsItWithZeroAndClosesThePort) {
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path_, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        // Handled by the wait for the load packet's answer.
        AtTrace("[SEND] update packet",
                [&] { input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT); });
        EXPECT_EQ(Upload(dlg), 0);
        EXPECT_FALSE(dlg.IsConnected());
        EXPECT_EQ(g_pComPort->m_bOpen, 0);
        EXPECT_EQ(BoxLines(),
                  (std::vector<std::string>{"Error: Upload failed. Please try again."}));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_BROWSE));
    });
    EXPECT_TRUE(Trace().ends_with("[SEND] update packet, send 20 byte \n"
                                  "[RECV] response ack : 0 , nak : 0 \n"
                                  "----- SRAM upload fail \n"))
        << Trace();
    EXPECT_TRUE(SimEvents("data").empty());
}

TEST_F(AppLinkLossTest, DisconnectDuringThePumpAfterAPieceStopsTheStream) {
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path_, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        // Handled by the pump that follows the first piece.
        AtTrace("[SEND] [0] data split",
                [&] { input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT); });
        EXPECT_EQ(Upload(dlg), 0);
        EXPECT_FALSE(dlg.IsConnected());
    });
    EXPECT_TRUE(Trace().ends_with("[SEND] [0] data split 4096 k \n"
                                  "----- SRAM upload fail \n"))
        << Trace();
    // Nothing after the first piece reached the line.
    EXPECT_TRUE(Trace().find("[SEND] [1]") == std::string::npos);
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Error: Upload failed. Please try again."}));
    const auto data = SimEvents("data");
    std::size_t received = 0;
    for (const auto& d : data) {
        received += std::stoul(d.at("n"));
    }
    EXPECT_LE(received, 4096u);
}

TEST_F(AppLinkLossTest, DisconnectAndConnectInOnePumpStillEndTheUpload) {
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path_, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        AtTrace("[SEND] update packet", [&] {
            input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
            input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
        });
        EXPECT_EQ(Upload(dlg), 0);
        // The new connection stands; the old upload wrote nothing on it.
        EXPECT_TRUE(dlg.IsConnected());
        EXPECT_EQ(g_bActive, 0);
    });
    EXPECT_TRUE(SimEvents("data").empty());
    EXPECT_TRUE(Trace().ends_with("[RECV] response ack : 0 , nak : 0 \n----- SRAM upload fail \n"))
        << Trace();
}

TEST_F(AppLinkLossTest, DisconnectBeforeTheFirstPacketSendsNothing) {
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path_, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        // Queued behind the Upload click: handled by the pump at the progress start.
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
        // Both clicks are posted before anything is served. The upload therefore starts with the
        // disconnect already waiting, and its first pump handles it before the load packet is
        // sent.
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
        // The Upload helper is not used here, so the test waits for the harness to count one
        // handled upload before it reads the result.
        ASSERT_TRUE(ServeUntil([&] { return UploadsHandled() == 1; }));
        EXPECT_EQ(dlg.LastUploadResult(), 0);
    });
    EXPECT_TRUE(Trace().ends_with("============================================================= \n"
                                  "----- SRAM upload fail \n"))
        << Trace();
    // The simulator's own record confirms the trace: no load packet arrived.
    EXPECT_TRUE(SimEvents("update").empty());
}

TEST_F(AppLinkLossTest, CloseDuringAWaitIsDeferredUntilTheUploadHasReturned) {
    bool portObjectDuringFailureBox = false;
    backend_.setMessageBoxScript([&](const headless::MessageBoxRecord&) {
        portObjectDuringFailureBox = g_pComPort != nullptr;
        return ui::IDOK;
    });
    const int result = RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path_, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        AtTrace("[SEND] update packet", [&] { input::Close(dlg.GetSafeHwnd()); });
        EXPECT_EQ(Upload(dlg), 0);
        // The close went on once the upload had returned.
        EXPECT_FALSE(dlg.IsWindowVisible());
        EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
        EXPECT_FALSE(g_hCollectorThread.joinable());
    });
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_TRUE(portObjectDuringFailureBox);
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Error: Upload failed. Please try again."}));
    EXPECT_TRUE(Trace().ends_with("[RECV] response ack : 0 , nak : 0 \n----- SRAM upload fail \n"))
        << Trace();
    EXPECT_TRUE(SimEvents("data").empty());
}

TEST_F(AppLinkLossTest, CloseDuringThePumpAfterAPieceWritesNothingMore) {
    const int result = RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path_, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        AtTrace("[SEND] [0] data split", [&] { input::Close(dlg.GetSafeHwnd()); });
        EXPECT_EQ(Upload(dlg), 0);
    });
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
    EXPECT_TRUE(Trace().ends_with("[SEND] [0] data split 4096 k \n----- SRAM upload fail \n"))
        << Trace();
}

} // namespace
