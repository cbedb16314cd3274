#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "UploadHarness.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserInput.h"
#include "protocol/Crc32.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;
namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

namespace {

// Lower-case digits without padding or prefix, as the trace prints the checksum. Eight digits at
// most plus the terminator fit the buffer.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Checksum over the first `count` bytes only, from a start value of 0; `count` must not exceed the
// size of `bytes`.
std::uint32_t Crc(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return Crc32().Update(0, bytes.data(), static_cast<std::uint32_t>(count));
}

ui::ProgressBar Bar(const CMirrowenDlg& dlg) {
    return ui::ProgressBar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
}

class AppSramUploadTest : public UploadHarness {};

// D = 10000, A = 9000: one load packet, pieces of 4096, 4096 and 1808 bytes, one answer, the
// final packet; the trace byte for byte.
TEST_F(AppSramUploadTest, WireTraceAndEndingOfASuccessfulUpload) {
    StartSim();
    const auto file = TestImages::File(0x33, 0, 9000, TestImages::Pattern(10000, 1));
    const auto payload = TestImages::Payload(file);
    const std::string path = images_.Write("fw.img", file);
    // The device gets 500 ms to settle between the load packet's answer and the first piece.
    std::chrono::steady_clock::time_point answered;
    std::chrono::steady_clock::time_point firstPiece;
    onTrace_ = [&](std::string_view text) {
        if (text.starts_with("[RECV] response ack : 1 , nak : 0 \n")) {
            answered = std::chrono::steady_clock::now();
        } else if (text.starts_with("[SEND] [0]")) {
            firstPiece = std::chrono::steady_clock::now();
        }
    };
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 1);
        EXPECT_GE(firstPiece - answered, std::chrono::milliseconds(500));
        // The final packet is not answered: let the device take it before the port closes.
        EXPECT_TRUE(WaitForSimLog("upload done"));

        EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Info: Firmware upload success !"}));
        EXPECT_EQ(Bar(dlg).GetPos(), 1000);
        EXPECT_EQ(Bar(dlg).GetBarColor(), ui::RGB(100, 100, 100));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_BROWSE));
        EXPECT_EQ(g_bActive, 0);
        EXPECT_EQ(g_fProgress, 1000.0f);
        EXPECT_EQ(static_cast<std::jthread*>(g_pProgressThread), nullptr);
        EXPECT_TRUE(dlg.IsConnected());
    });

    ASSERT_TRUE(WaitForSimLog("dump "));
    const auto updates = SimEvents("update");
    ASSERT_EQ(updates.size(), 2u);
    for (const auto& update : updates) {
        EXPECT_EQ(update.at("sync"), "57");
        EXPECT_EQ(update.at("type"), "33");
        EXPECT_EQ(update.at("update_type"), "00");
        EXPECT_EQ(update.at("keep"), "00");
        EXPECT_EQ(update.at("addr"), "20000000");
        EXPECT_EQ(update.at("dwn_length"), "10000");
        EXPECT_EQ(update.at("app_length"), "9000");
        EXPECT_EQ(std::stoul(update.at("verify"), nullptr, 16), Crc(payload, 9000));
    }
    const auto data = SimEvents("data");
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].at("n"), "4096");
    EXPECT_EQ(data[1].at("n"), "4096");
    EXPECT_EQ(data[2].at("n"), "1808");
    EXPECT_EQ(data[2].at("total"), "10000/10000");
    EXPECT_EQ(SimEvents("upload").size(), 1u);
    EXPECT_EQ(Sim().readFile("dump/sram.bin"), payload);

    const std::string verify = Hex(Crc(payload, 9000));
    EXPECT_EQ(Trace(), UploadBanner() +
                           "SRAM Upload Mode! \n"
                           "FW_IMG file (.img) \n"
                           "============================================================= \n"
                           "sync : 0x57\n"
                           "type : 0x33\n"
                           "addr : 0x20000000\n"
                           "dwn_length : 10000\n"
                           "app_length : 9000\n"
                           "verify : 0x" +
                           verify +
                           "\n"
                           "============================================================= \n"
                           "[SEND] update packet, send 20 byte \n"
                           "[RECV] response ack : 1 , nak : 0 \n"
                           "[SEND] [0] data split 4096 k \n"
                           "[SEND] [1] data split 4096 k \n"
                           "[SEND] [2] data split 4096 k \n"
                           "[RECV] response ack : 1 , nak : 0 , end : 0x1 \n"
                           "----- SRAM Upload End \n"
                           "----- SRAM upload success \n");
}

struct ProgressCase {
    std::uint32_t downloadLength;
    std::vector<float> afterPieces; // g_fProgress after each piece
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgressCase; failure messages then show the length instead of raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << "D" << c.downloadLength;
}

class AppSramProgressTest : public AppSramUploadTest,
                            public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(AppSramProgressTest, ProgressStepsAndFinalValue) {
    StartSim();
    const std::string path = images_.Write(
        "fw.img", TestImages::File(0x33, 0, 0, TestImages::Pattern(GetParam().downloadLength, 2)));
    std::vector<float> seen;
    float atStart = -1.0f;
    onTrace_ = [&](std::string_view text) {
        // The load packet's trace comes after the start value is set; the end-of-data answer
        // after the last piece was counted.
        if (text.starts_with("sync : ")) {
            atStart = g_fProgress;
        } else if (text.starts_with("[RECV] response ack") &&
                   text.find("end :") != std::string_view::npos) {
            seen.push_back(g_fProgress);
        } else if (text.starts_with("[SEND] [") && text.find("[0]") == std::string_view::npos) {
            seen.push_back(g_fProgress);
        }
    };
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 1);
        EXPECT_EQ(Bar(dlg).GetPos(), 1000);
    });
    EXPECT_EQ(atStart, 20.0f);
    EXPECT_EQ(seen, GetParam().afterPieces);
    EXPECT_EQ(g_fProgress, 1000.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AppSramProgressTest,
    ::testing::Values(ProgressCase{1, {1000.0f}}, ProgressCase{4096, {1000.0f}},
                      ProgressCase{4097, {1000.0f, 1980.0f}}, ProgressCase{8192, {510.0f, 1000.0f}},
                      ProgressCase{10000, {510.0f, 1000.0f, 1490.0f}}),
    [](const auto& p) { return "D" + std::to_string(p.param.downloadLength); });

TEST_F(AppSramUploadTest, RefusedLoadPacketSendsNoDataAndTheNextUploadWorks) {
    StartSim({"--fault", "0:nak"});
    const auto file = TestImages::File(0x33, 0, 5000, TestImages::Pattern(5000, 3));
    const std::string path = images_.Write("fw.img", file);
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 0);
        EXPECT_EQ(BoxLines(),
                  (std::vector<std::string>{"Error: Upload failed. Please try again."}));
        EXPECT_EQ(Bar(dlg).GetPos(), 0);
        EXPECT_EQ(Bar(dlg).GetBarColor(), ui::RGB(128, 239, 61));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_BROWSE));
        EXPECT_TRUE(Trace().ends_with("[SEND] update packet, send 20 byte \n"
                                      "[RECV] response ack : 0 , nak : 4 \n"
                                      "----- SRAM upload fail \n"))
            << Trace();
        EXPECT_TRUE(SimEvents("data").empty());

        ClearTrace();
        EXPECT_EQ(Upload(dlg), 1);
        EXPECT_TRUE(WaitForSimLog("upload done"));
        EXPECT_EQ(BoxLines().back(), "Info: Firmware upload success !");
        EXPECT_TRUE(Trace().ends_with("----- SRAM upload success \n"));
    });
    ASSERT_TRUE(WaitForSimLog("dump "));
    EXPECT_EQ(Sim().readFile("dump/sram.bin"), TestImages::Payload(file));
}

TEST_F(AppSramUploadTest, SuccessfulUploadLeavesTheBarGreyUntilTheNextStarts) {
    StartSim();
    const std::string path =
        images_.Write("fw.img", TestImages::File(0x33, 0, 100, TestImages::Pattern(100, 4)));
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        ASSERT_EQ(Upload(dlg), 1);
        ASSERT_EQ(Bar(dlg).GetBarColor(), ui::RGB(100, 100, 100));
        ui::COLORREF colourBeforeFirstPacket = 0;
        int positionBeforeFirstPacket = -1;
        onTrace_ = [&](std::string_view text) {
            if (text.starts_with("[SEND] update packet")) {
                colourBeforeFirstPacket = Bar(dlg).GetBarColor();
                positionBeforeFirstPacket = Bar(dlg).GetPos();
            }
        };
        ASSERT_EQ(Upload(dlg), 1);
        EXPECT_EQ(colourBeforeFirstPacket, ui::RGB(128, 239, 61));
        EXPECT_LT(positionBeforeFirstPacket, 1000);
        EXPECT_EQ(Bar(dlg).GetBarColor(), ui::RGB(100, 100, 100));
    });
}

TEST_F(AppSramUploadTest, RefusedEndOfDataSendsNoFinalPacket) {
    StartSim({"--fault", "1:nak"});
    const std::string path =
        images_.Write("fw.img", TestImages::File(0x33, 0, 6000, TestImages::Pattern(6000, 5)));
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 0);
        EXPECT_TRUE(Trace().ends_with("[SEND] [1] data split 4096 k \n"
                                      "[RECV] response ack : 0 , nak : 4 , end : 0x1 \n"
                                      "----- SRAM upload fail \n"))
            << Trace();
        EXPECT_EQ(BoxLines(),
                  (std::vector<std::string>{"Error: Upload failed. Please try again."}));
    });
    EXPECT_EQ(SimEvents("update").size(), 1u);
    EXPECT_TRUE(SimEvents("upload").empty());
}

} // namespace
