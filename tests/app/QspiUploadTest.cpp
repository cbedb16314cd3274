/*
 * Uploads small firmware images to the device emulator through the real dialog, then checks what
 * came out on both sides. Each test builds an image file, runs connect and upload inside the
 * RunDialog callback, and afterwards compares the packets in the emulator's log, the dialog's
 * trace and, in the tests that write data worth comparing, the flash dump. A trace callback set
 * before RunDialog samples time or progress while the upload is running. The emulator has to
 * report "upload done" before the dialog closes and "dump " before the flash file is read, because
 * both are written by another process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "UploadHarness.h"
#include "platform/ui/Controls.h"
#include "protocol/Crc32.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

namespace {

// Unpadded lower-case hex, as the trace prints checksums after "0x". The emulator's log pads to
// eight digits instead, so 0x00ab12cd is "ab12cd" here and "00ab12cd" from Hex8.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Checksum of one block, started from 0. The range is not checked, so offset + count must stay
// within `bytes`.
std::uint32_t Crc(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t count) {
    return Crc32().Update(0, bytes.data() + offset, static_cast<std::uint32_t>(count));
}

// The fields of one update packet as the emulator logged it.
struct Packet {
    // The fields stay text, exactly as logged, so the formatting is compared too: `addr` is eight
    // hex digits without "0x", while the two lengths are decimal.
    std::string update_type;
    std::string keep;
    std::string addr;
    std::string dwn_length;
    std::string app_length;
    bool operator==(const Packet&) const = default;
};

// GoogleTest prints packets through this when a comparison fails; without it a mismatch would show
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Packet& p) {
    return os << "{" << p.update_type << " " << p.keep << " " << p.addr << " " << p.dwn_length
              << " " << p.app_length << "}";
}

class AppQspiUploadTest : public UploadHarness {
protected:
    std::vector<Packet> LoggedPackets() const {
        std::vector<Packet> packets;
        for (const auto& e : SimEvents("update")) {
            // These two values are the same in every packet, so they are checked here once and
            // left out of Packet and the expected lists.
            EXPECT_EQ(e.at("sync"), "57");
            EXPECT_EQ(e.at("type"), "66");
            packets.push_back({e.at("update_type"), e.at("keep"), e.at("addr"), e.at("dwn_length"),
                               e.at("app_length")});
        }
        return packets;
    }
    // Kept apart from LoggedPackets because checksums are computed from the payload at run time,
    // while the other fields can be written as literals. Both lists follow the log's order, so
    // entry i of one belongs to entry i of the other.
    std::vector<std::string> LoggedVerify() const {
        std::vector<std::string> values;
        for (const auto& e : SimEvents("update")) {
            values.push_back(e.at("verify"));
        }
        return values;
    }
};

// Eight digits with leading zeros, to match the `verify` field in the emulator's log.
std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A PKA image with A = 100: the PKA block at 0x30010000 with its loop exit, then the header
// block and the application from 0x30020000, the loop exit and the final packet.
TEST_F(AppQspiUploadTest, PkaImageWireTraceAndFlash) {
    StartSim();
    // Three consecutive parts: PKA block at offset 0, header at 8192, application at 16384, 16484
    // bytes in all. Each comes from a different pattern argument, so that the checks below can
    // tell the parts apart.
    const auto payload = [] {
        auto bytes = TestImages::Pattern(8192, 10);
        const auto header = TestImages::Pattern(8192, 11);
        const auto app = TestImages::Pattern(100, 12);
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), app.begin(), app.end());
        return bytes;
    }();
    const std::string path = images_.Write("fw.img", TestImages::File(0x66, 1, 100, payload));
    // The settle delay comes after the first block's packet of the header-and-App phase.
    std::chrono::steady_clock::time_point blockAnswered;
    // A default-constructed time point means "not seen yet", so only the first match of each kind
    // is kept. The lines of the PKA phase begin with "[RECV]" and match neither prefix, which
    // keeps that phase out of the measurement.
    std::chrono::steady_clock::time_point dataAnswered;
    onTrace_ = [&](std::string_view text) {
        if (text.starts_with("RECV : response ack") &&
            blockAnswered == std::chrono::steady_clock::time_point{}) {
            blockAnswered = std::chrono::steady_clock::now();
        } else if (text.starts_with("response ack") &&
                   dataAnswered == std::chrono::steady_clock::time_point{}) {
            dataAnswered = std::chrono::steady_clock::now();
        }
    };
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Qspi);
        // ASSERT inside the callback leaves only the callback, not the test; the checks after
        // RunDialog still run.
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 1);
        EXPECT_TRUE(WaitForSimLog("upload done"));
        // Only a lower bound: the delay must be at least 500 ms, and a slow machine may stretch it
        // without failing the test.
        EXPECT_GE(dataAnswered - blockAnswered, std::chrono::milliseconds(500));
        EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Info: Firmware upload success !"}));
        const ui::ProgressBar bar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
        EXPECT_EQ(bar.GetPos(), 1000);
        EXPECT_EQ(bar.GetBarColor(), ui::RGB(100, 100, 100));
    });

    const std::uint32_t pkaCrc = Crc(payload, 0, 8192);
    const std::uint32_t headerCrc = Crc(payload, 8192, 8192);
    const std::uint32_t appCrc = Crc(payload, 16384, 100);
    // `keep` tells the packets apart: 11 announces a block, 01 is the loop exit and 00 the final
    // packet. The last two carry address 0 and repeat the length of the block before them. In the
    // second phase app_length counts header and application together, 8192 + 100 = 8292, and the
    // second block's address is 0x30020000 + 0x2000.
    EXPECT_EQ(LoggedPackets(), (std::vector<Packet>{
                                   {"00", "11", "30010000", "8192", "8192"},
                                   {"00", "01", "00000000", "8192", "8192"},
                                   {"01", "11", "30020000", "8192", "8292"},
                                   {"01", "11", "30022000", "100", "8292"},
                                   {"01", "01", "00000000", "100", "8292"},
                                   {"01", "00", "00000000", "100", "8292"},
                               }));
    // One checksum for each of the six packets above. Loop exit and final packet repeat the
    // checksum of the last block sent, hence the PKA value twice and the application's three
    // times.
    EXPECT_EQ(LoggedVerify(), (std::vector<std::string>{Hex8(pkaCrc), Hex8(pkaCrc), Hex8(headerCrc),
                                                        Hex8(appCrc), Hex8(appCrc), Hex8(appCrc)}));
    ASSERT_TRUE(WaitForSimLog("dump "));
    const auto flash = Sim().readFile("dump/qspi.bin");
    // Offset 0 of the dump is address 0x30010000. The header at 0x30020000 is therefore at
    // 0x10000, and the application at 0x30022000 starts at 0x12000 and ends the dump 100 bytes
    // later.
    ASSERT_EQ(flash.size(), 0x12000u + 100u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 8192, flash.begin()));
    EXPECT_TRUE(std::equal(payload.begin() + 8192, payload.end(), flash.begin() + 0x10000));

    // The whole trace is compared, spaces included. The final packet, the sixth in the emulator's
    // log, has no line of its own here.
    EXPECT_EQ(Trace(), UploadBanner() +
                           "FLASH Upload Mode! \n"
                           "FW_IMG file (.img) \n"
                           "----- UART TO QSPI [PKA] \n"
                           "===================================================[PKA]===== \n"
                           "sync : 0x57\n"
                           "type : 0x66\n"
                           "update_type : 0x0\n"
                           "addr : 0x30010000\n"
                           "dwn_length : 8192\n"
                           "app_length : 8192\n"
                           "verify : 0x" +
                           Hex(pkaCrc) +
                           "\n"
                           "============================================================= \n"
                           "[SEND] update packet, send 20 byte \n"
                           "[RECV] response ack : 1 , nak : 0 \n"
                           "[RECV] response ack : 1 , nak : 0 , end : 0x1 \n"
                           "[SEND] update packet (SPI Update Loop Exit), keep = 0x1, addr = 0x0 \n"
                           "[RECV] response ack : 1 , nak : 0 , end : 0x2 \n"
                           "----- UART TO QSPI [header + App] \n"
                           "sync : 0x57\n"
                           "type : 0x66\n"
                           "update_type : 0x1\n"
                           "addr : 0x30020000\n"
                           "====================================[header + App]== [0] === \n"
                           "dwn_length : 8192\n"
                           "app_length : 8292\n"
                           "verify : 0x" +
                           Hex(headerCrc) +
                           "\n"
                           "keep : 0x11\n"
                           "addr : 0x30020000\n"
                           "============================================================= \n"
                           "SEND : update packet, send 20 byte , keep = 0x11, addr = 0x30020000 \n"
                           "RECV : response ack : 1 , nak : 0 \n"
                           "response ack : 1 , nak : 0 , end : 0x4 \n"
                           "====================================[header + App]== [1] === \n"
                           "dwn_length : 100\n"
                           "app_length : 8292\n"
                           "verify : 0x" +
                           Hex(appCrc) +
                           "\n"
                           "keep : 0x11\n"
                           "addr : 0x30022000\n"
                           "============================================================= \n"
                           "SEND : update packet, send 20 byte , keep = 0x11, addr = 0x30022000 \n"
                           "RECV : response ack : 1 , nak : 0 \n"
                           "response ack : 1 , nak : 0 , end : 0x6 \n"
                           "UART TO QSPI Operation Done \n"
                           "SEND : update packet (SPI Update Loop Exit), keep = 0x1, addr = 0x0 \n"
                           "response ack : 1 , nak : 0 , end : 0x7 \n"
                           "----- Flash upload success \n");
}

// One row of the application-only test: what goes into the image file, and what must be seen on
// the wire and on the progress value.
struct OnlyAppCase {
    std::uint32_t appLength;
    // Size of the payload in the file. It must not be below appLength, since the flash check reads
    // that many bytes from the payload.
    std::uint32_t downloadLength;
    // The rows use 0, 2 and 0xFF, and all of them must take the application-only path; the PKA
    // test above uses 1.
    std::uint8_t pka;
    std::vector<Packet> packets;
    // One value per block sent, or the single starting value 20 when there is none. The rows fit
    // 20 plus, for each block, 980 divided by the number of whole 8192-byte blocks in
    // downloadLength: 16384 gives 980 / 2, so 510 after one block; 8193 counts as one, so 1000 and
    // then 1980.
    std::vector<float> progressAfterBlocks;
};

// Names the row in test output. The cast matters because a std::uint8_t would be streamed as a
// character, not a number.
void PrintTo(const OnlyAppCase& c, std::ostream* os) {
    *os << "app " << c.appLength << " dwn " << c.downloadLength << " pka "
        << static_cast<int>(c.pka);
}

class AppQspiOnlyAppTest : public AppQspiUploadTest,
                           public ::testing::WithParamInterface<OnlyAppCase> {};

TEST_P(AppQspiOnlyAppTest, BlocksPacketsAndProgress) {
    StartSim();
    const auto payload = TestImages::Pattern(GetParam().downloadLength, 20);
    const std::string path = images_.Write(
        "fw.img", TestImages::File(0x66, GetParam().pka, GetParam().appLength, payload));
    std::vector<float> progress;
    // The callback sees the value at the moment the line is traced. Block [0] is skipped because
    // nothing has been counted by then; the closing line supplies the last block's value.
    onTrace_ = [&](std::string_view text) {
        // Printed at the start of the next block, or at the closing, after a block was counted.
        if (text.starts_with("========================================[Only App]== [") &&
            !text.starts_with("========================================[Only App]== [0]")) {
            progress.push_back(g_fProgress);
        } else if (text == "UART TO QSPI Operation Done \n") {
            progress.push_back(g_fProgress);
        }
    };
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Qspi);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 1);
        EXPECT_TRUE(WaitForSimLog("upload done"));
    });
    EXPECT_EQ(LoggedPackets(), GetParam().packets);
    EXPECT_EQ(progress, GetParam().progressAfterBlocks);
    EXPECT_TRUE(Trace().find("----- UART TO QSPI [Only App] \n") != std::string::npos);
    ASSERT_TRUE(WaitForSimLog("dump "));
    // Without an application no block is sent, so there is no flash content to compare.
    if (GetParam().appLength > 0) {
        const auto flash = Sim().readFile("dump/qspi.bin");
        // The exact size also proves that the payload's tail stayed behind: with 100 of 16384
        // bytes used, the dump must end at 0x12064.
        ASSERT_EQ(flash.size(), 0x12000u + GetParam().appLength);
        EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + GetParam().appLength,
                               flash.begin() + 0x12000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AppQspiOnlyAppTest,
    ::testing::Values(
        // No application: the loop exit is the first packet, with everything else zero.
        OnlyAppCase{0,
                    10,
                    0,
                    {{"01", "01", "00000000", "0", "0"}, {"01", "00", "00000000", "0", "0"}},
                    {20.0f}},
        OnlyAppCase{8192,
                    8192,
                    2,
                    {{"01", "11", "30022000", "8192", "8192"},
                     {"01", "01", "00000000", "8192", "8192"},
                     {"01", "00", "00000000", "8192", "8192"}},
                    {1000.0f}},
        OnlyAppCase{8193,
                    8193,
                    0xFF,
                    {{"01", "11", "30022000", "8192", "8193"},
                     {"01", "11", "30024000", "1", "8193"},
                     {"01", "01", "00000000", "1", "8193"},
                     {"01", "00", "00000000", "1", "8193"}},
                    {1000.0f, 1980.0f}},
        // Bytes past the application are not sent.
        OnlyAppCase{100,
                    16384,
                    0,
                    {{"01", "11", "30022000", "100", "100"},
                     {"01", "01", "00000000", "100", "100"},
                     {"01", "00", "00000000", "100", "100"}},
                    {510.0f}}),
    [](const auto& p) {
        // Gives names such as "A8193_D8193". Test names must be unique within the suite and `pka`
        // is not part of them, so two rows may not share both lengths.
        return "A" + std::to_string(p.param.appLength) + "_D" +
               std::to_string(p.param.downloadLength);
    });

// The payload is 8192 + 8192 + 10 bytes, a complete PKA image, but the emulator is told to refuse
// the first block's data. The upload must stop right there.
TEST_F(AppQspiUploadTest, RefusedPkaDataEndsWithoutTheLoopExit) {
    StartSim({"--fault", "1:nak"});
    const std::string path =
        images_.Write("fw.img", TestImages::File(0x66, 1, 10, TestImages::Pattern(16394, 30)));
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Qspi);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 0);
        EXPECT_EQ(BoxLines(),
                  (std::vector<std::string>{"Error: Upload failed. Please try again."}));
        // A failed upload puts the progress back to 0 instead of leaving it where the block
        // stopped.
        EXPECT_EQ(g_fProgress, 0.0f);
    });
    EXPECT_TRUE(Trace().ends_with("[RECV] response ack : 1 , nak : 0 \n"
                                  "[RECV] response ack : 0 , nak : 4 , end : 0x1 \n"
                                  "----- Flash upload fail \n"))
        << Trace();
    // Just the first block's packet: no loop exit follows the refusal, and the header phase never
    // begins.
    EXPECT_EQ(SimEvents("update").size(), 1u);
}

TEST_F(AppQspiUploadTest, WithNeitherRadioCheckedTheQspiProcedureRuns) {
    StartSim();
    const std::string path =
        images_.Write("fw.img", TestImages::File(0x66, 0, 10, TestImages::Pattern(10, 31)));
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, ImageTarget::Qspi);
        // Enter selected QSPI, so unchecking it leaves no target chosen. The assertion on the SRAM
        // button makes sure that this really is the state under test.
        dlg.CheckDlgButton(res::IDC_RADIO_QSPI, 0);
        ASSERT_EQ(dlg.IsDlgButtonChecked(res::IDC_RADIO_SRAM), 0u);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 1);
        EXPECT_TRUE(WaitForSimLog("upload done"));
    });
    // Only the beginning of the trace matters here, as it shows which procedure was picked.
    EXPECT_TRUE(Trace().starts_with(UploadBanner() + "FLASH Upload Mode! \n"));
}

} // namespace
