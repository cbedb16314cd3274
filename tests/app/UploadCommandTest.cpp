// The Upload command's checks and its silent ending: nothing reaches the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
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

ui::ProgressBar Bar(const CMirrowenDlg& dlg) {
    return ui::ProgressBar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
}

class AppUploadCommandTest : public UploadHarness {};

TEST_F(AppUploadCommandTest, WithoutAnOpenPortOnlyAsksToConnect) {
    const std::string path =
        images_.Write("fw.img", TestImages::File(0x33, 0, 10, TestImages::Pattern(10, 60)));
    RunDialog([&](CMirrowenDlg& dlg) {
        input::TypeText(dlg.GetSafeHwnd(), res::IDC_EDIT_IMAGE, path);
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
        ASSERT_TRUE(ServeUntil([&] { return UploadsHandled() == 1; }));
        EXPECT_EQ(dlg.LastUploadResult(), std::nullopt);
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_BROWSE));
    });
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Please connect to device on serial port.");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(Trace(), "");
}

TEST_F(AppUploadCommandTest, MissingFileEndsSilentlyKeepingTheBarColour) {
    StartSim();
    const std::string good =
        images_.Write("fw.img", TestImages::File(0x33, 0, 10, TestImages::Pattern(10, 61)));
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), good, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        ASSERT_EQ(Upload(dlg), 1);
        ASSERT_TRUE(WaitForSimLog("upload done"));
        ClearTrace();
        for (const std::string& path : {std::string(), (images_.dir() / "missing.img").string(),
                                        (images_.dir() / "*.img").string()}) {
            SCOPED_TRACE(path);
            input::TypeText(dlg.GetSafeHwnd(), res::IDC_EDIT_IMAGE, path);
            ASSERT_TRUE(ServeUntil([&] { return ControlText(dlg, res::IDC_EDIT_IMAGE) == path; }));
            EXPECT_EQ(Upload(dlg), std::nullopt);
            EXPECT_EQ(BoxLines().back(), "Error: Image not exist. Please check the FW image path.");
            EXPECT_EQ(Bar(dlg).GetPos(), 0);
            EXPECT_EQ(Bar(dlg).GetBarColor(), ui::RGB(100, 100, 100));
            EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
            EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_BROWSE));
        }
        EXPECT_EQ(Trace(), "");
        EXPECT_EQ(Boxes().size(), 4u);
    });
}

// One image that the upload must refuse, with the single message box and the trace lines the
// refusal gives. The target is what the user selects and may differ from the type byte in the
// image.
struct BadImage {
    const char* name;
    std::string fileName;
    std::vector<std::uint8_t> bytes; // empty: a folder
    ImageTarget target;
    std::string message;
    std::string trace; // after the mode line
};

void PrintTo(const BadImage& b, std::ostream* os) {
    *os << b.name;
}

class AppBadImageTest : public AppUploadCommandTest,
                        public ::testing::WithParamInterface<BadImage> {};

TEST_P(AppBadImageTest, IsRefusedBeforeAnythingIsSent) {
    StartSim();
    const BadImage& bad = GetParam();
    std::string path;
    if (bad.bytes.empty()) {
        path = (images_.dir() / bad.fileName).string();
        std::filesystem::create_directory(path);
    } else {
        path = images_.Write(bad.fileName, bad.bytes);
    }
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), path, bad.target);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), -1);
        EXPECT_EQ(Bar(dlg).GetPos(), 0);
        EXPECT_EQ(g_fProgress, 0.0f);
        EXPECT_TRUE(ControlEnabled(dlg, res::IDC_BUTTON_UPLOAD));
        EXPECT_TRUE(dlg.IsConnected());
    });
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Error: " + bad.message}));
    const std::string mode =
        bad.target == ImageTarget::Sram ? "SRAM Upload Mode! \n" : "FLASH Upload Mode! \n";
    EXPECT_EQ(Trace(), UploadBanner() + mode + bad.trace);
    EXPECT_TRUE(SimEvents("update").empty());
    EXPECT_TRUE(SimEvents("junk").empty());
}

// The declared application length and the real payload size are separate, so Sram(11, 10) claims
// one byte more than it carries.
std::vector<std::uint8_t> Sram(std::uint32_t app, std::size_t size) {
    return TestImages::File(0x33, 0, app, TestImages::Pattern(size, 62));
}

std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// Cuts the file without touching the header's lengths. Sram(10, 10) is 14 + 10 = 24 bytes, so
// cutting it to 23 leaves 9 payload bytes under a header that announces 10.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

const std::string kSramFileFail = "----- SRAM upload file fail \n";
const std::string kFlashFileFail = "----- Flash upload file fail \n";
// Traced once the extension is accepted and the file is open, so the upper-case extension and the
// folder cases lack it.
const std::string kSigned = "FW_IMG file (.img) \n";

INSTANTIATE_TEST_SUITE_P(
    Images, AppBadImageTest,
    ::testing::Values(
        BadImage{"UpperCaseExtension", "fw.IMG", Sram(10, 10), ImageTarget::Sram,
                 "FW image not signed. Please check the FW image.", kSramFileFail},
        BadImage{"HeaderOnly", "short.img", Truncated(Sram(0, 1), 14), ImageTarget::Sram,
                 "Warning image.", kSigned + "Warning image." + kSramFileFail},
        BadImage{"WrongMagic", "magic.img", WithByte(Sram(10, 10), 0, 'q'), ImageTarget::Sram,
                 "Warning image. Please check the FW image.", kSigned + kSramFileFail},
        BadImage{"QspiImageForSram", "qspi.img",
                 TestImages::File(0x66, 0, 10, TestImages::Pattern(10, 63)), ImageTarget::Sram,
                 "Warning image. Please select the QSPI.", kSigned + kSramFileFail},
        BadImage{"SramImageForQspi", "sram.img", Sram(10, 10), ImageTarget::Qspi,
                 "Warning image. Please select the SRAM.", kSigned + kFlashFileFail},
        BadImage{"LengthMismatch", "length.img", Truncated(Sram(10, 10), 23), ImageTarget::Sram,
                 "Warning image. Please check the FW image.", kSigned + kSramFileFail},
        BadImage{"AppLengthBeyondPayload", "app.img", Sram(11, 10), ImageTarget::Sram,
                 "Warning image. Please check the FW image.", kSigned + kSramFileFail},
        BadImage{"PkaRegionBeyondPayload", "pka.img",
                 TestImages::File(0x66, 1, 10, TestImages::Pattern(16393, 64)), ImageTarget::Qspi,
                 "Warning image. Please check the FW image.", kSigned + kFlashFileFail},
        BadImage{"Folder",
                 "folder.img",
                 {},
                 ImageTarget::Sram,
                 "Firmware binary(image) open fail. Please check the FW binary path.",
                 kSramFileFail}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
