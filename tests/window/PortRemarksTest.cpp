// What the window program says beside the dialog's boxes, on the headless back end: the same
// lines as on standard error, and the port field's tooltip until the next Connect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "UploadHarness.h"
#include "platform/ui/WindowState.h"
#include "res/Resource.h"
#include "support/TempDir.h"
#include "window/remarks/PortRemarks.h"

namespace ui = platform::ui;
using ::testing::HasSubstr;

namespace {

class PortRemarksTest : public UploadHarness {
protected:
    PortRemarksTest() {
        onConnectHandled_ = [this](CMirrowenDlg& dlg) { remarks_.ConnectHandled(dlg); };
        onUploadHandled_ = [this](CMirrowenDlg& dlg) {
            if (dlg.LastUploadEnding() == UploadEnding::Failed) {
                remarks_.UploadFailed(dlg);
            }
        };
    }
    static std::string ToolTip(const CMirrowenDlg& dlg) {
        const ui::WindowState* combo =
            ui::FindWindowState(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
        return combo != nullptr ? combo->toolTip : "(no port field)";
    }

    std::vector<std::string> lines_;
    PortRemarks remarks_{[this](const std::string& line) { lines_.push_back(line); }};
    TempDir dir_;
};

// A port that is not there and one another program holds: the box is the dialog's own, the
// lines say which, and the tooltip says it to the window's user.
TEST_F(PortRemarksTest, AConnectThatFailsSaysWhyInThePortFieldsTooltip) {
    StartSim();
    // Held by another process, as a second tolvane would hold it (a program's own descriptors
    // are not named as holders). It holds the port until its pipe closes.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Only async-signal-safe calls in the child (this process has threads): the path is ready.
    const std::string port = Sim().slavePath();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(release[1]);
        const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t said = ::write(ready[1], &held, 1);
        char none = 0;
        [[maybe_unused]] const ssize_t got = ::read(release[0], &none, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');
    const std::string missing = (dir_.path() / "ttyUSB9").string();
    const std::string busy = "the port is busy";
    const std::string pid = "(pid " + std::to_string(holder) + ")";
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, missing, "", ImageTarget::Sram);
        ASSERT_FALSE(Connect(dlg));
        const std::string why = "cannot open " + missing +
                                ": no such device (is the board plugged in? 'tolvane ports' "
                                "lists the ports)";
        EXPECT_EQ(lines_, std::vector<std::string>{"tolvane: " + why});
        EXPECT_EQ(ToolTip(dlg), why);

        lines_.clear();
        Enter(dlg, Sim().slavePath(), "", ImageTarget::Sram);
        ASSERT_FALSE(Connect(dlg));
        ASSERT_EQ(lines_.size(), 2u);
        EXPECT_THAT(lines_[0], HasSubstr(busy));
        EXPECT_THAT(lines_[1], HasSubstr("tolvane: it is held by "));
        EXPECT_THAT(lines_[1], HasSubstr(pid));
        EXPECT_EQ(ToolTip(dlg), lines_[0].substr(9) + "\n" + lines_[1].substr(9));

        // Free again: the Connect that opens it leaves nothing to say.
        ::close(release[1]);
        ::waitpid(holder, nullptr, 0);
        lines_.clear();
        ASSERT_TRUE(Connect(dlg));
        EXPECT_TRUE(lines_.empty());
        EXPECT_EQ(ToolTip(dlg), "");
    });
    EXPECT_EQ(BoxLines(), (std::vector<std::string>(
                              2, "tolvane: Please check that the USB cable and COM Port.")));
}

// The board took the update packet and refused the data: the box is the dialog's own; the
// tooltip says to reset the board, also after Disconnect, until the next Connect.
TEST_F(PortRemarksTest, AFailedUploadThatTheBoardPartlyTookSaysToResetIt) {
    StartSim({"--fault", "1:nak"});
    const std::string image =
        images_.Write("fw.img", TestImages::File(0x33, 0, 12000, TestImages::Pattern(12000, 41)));
    const std::string reset =
        "the board may still be waiting for the rest of the image: reset it before the next upload";
    RunDialog([&](CMirrowenDlg& dlg) {
        Enter(dlg, Sim().slavePath(), image, ImageTarget::Sram);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(Upload(dlg), 0);
        EXPECT_EQ(lines_, std::vector<std::string>{"tolvane: " + reset});
        EXPECT_EQ(ToolTip(dlg), reset);
        if (dlg.IsConnected()) {
            ASSERT_FALSE(Connect(dlg)); // Disconnect
        }
        EXPECT_EQ(ToolTip(dlg), reset);
        ASSERT_TRUE(Connect(dlg));
        EXPECT_EQ(ToolTip(dlg), "");
    });
    EXPECT_EQ(BoxLines(), (std::vector<std::string>{"Error: Upload failed. Please try again."}));
}

} // namespace
