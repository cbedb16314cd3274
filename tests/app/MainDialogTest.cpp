#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "DialogHarness.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/UserInput.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "support/PtyPair.h"

namespace ui = platform::ui;
namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

namespace {

class AppMainDialogTest : public DialogHarness {
protected:
    // Connects to the test's pseudo-terminal by typing its path.
    bool Connect(CMirrowenDlg& dlg, const test_support::PtyPair& device) {
        input::TypeText(dlg.GetSafeHwnd(), res::IDC_COMBO_COM, device.slavePath());
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
        return ServeUntil([&] { return dlg.IsConnected(); });
    }
};

TEST_F(AppMainDialogTest, OpensWithItsInitialState) {
    // The names are deliberately unsorted: the list must keep the order of the scan and select its
    // first entry, ttyUSB1.
    SetPorts({"ttyUSB1", "ttyACM0", "ttyUSB0"});
    RunDialog([&](CMirrowenDlg& dlg) {
        ui::Rect rect;
        dlg.GetWindowRect(rect);
        EXPECT_EQ(rect, (ui::Rect{0, 0, 524, 187}));
        EXPECT_EQ(dlg.GetWindowText(), " Dovrik Firmware Updater");
        EXPECT_TRUE(dlg.IsWindowVisible());

        const ui::ComboBox baud(dlg.GetDlgItem(res::IDC_COMBO_BAUD).GetSafeHwnd());
        EXPECT_EQ(baud.GetCount(), 1);
        EXPECT_EQ(baud.GetCurSel(), 0);
        EXPECT_EQ(baud.GetWindowText(), "230400");

        const ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
        ASSERT_EQ(com.GetCount(), 3);
        EXPECT_EQ(com.GetLBText(0), "ttyUSB1");
        EXPECT_EQ(com.GetLBText(1), "ttyACM0");
        EXPECT_EQ(com.GetLBText(2), "ttyUSB0");
        EXPECT_EQ(com.GetCurSel(), 0);
        EXPECT_EQ(com.GetWindowText(), "ttyUSB1");

        EXPECT_EQ(dlg.IsDlgButtonChecked(res::IDC_RADIO_SRAM), 1u);
        EXPECT_EQ(dlg.IsDlgButtonChecked(res::IDC_RADIO_QSPI), 0u);
        EXPECT_EQ(ControlText(dlg, res::IDC_BUTTON_CONNECT), "Connect");
        EXPECT_EQ(ControlText(dlg, res::IDC_EDIT_IMAGE), "");

        const ui::ProgressBar bar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
        // Starting from -1 makes the checks fail if GetRange leaves the values untouched.
        int low = -1;
        int high = -1;
        bar.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 1000);
        EXPECT_EQ(bar.GetPos(), 0);
        EXPECT_EQ(bar.GetBarColor(), ui::RGB(128, 239, 61));

        EXPECT_EQ(dlg.GetIcon(true), ui::Icon{155});
        EXPECT_EQ(dlg.GetIcon(false), ui::Icon{155});

        const ui::Menu* menu = dlg.GetSystemMenu(false);
        ASSERT_NE(menu, nullptr);
        const auto& items = menu->items();
        ASSERT_GE(items.size(), 2u);
        // The about entry is the last one and the separator stands just before it, so both are
        // counted from the end, whatever the standard entries are.
        EXPECT_EQ(items[items.size() - 2].flags, ui::MF_SEPARATOR);
        EXPECT_EQ(items.back(), (ui::MenuItem{ui::MF_STRING, 0x0010, "Tolvane Info(&A)..."}));

        // The link's objects exist from now on; the port is closed.
        ASSERT_NE(static_cast<CComPort*>(g_pComPort), nullptr);
        // The port object is created together with the dialog, before any connection, so
        // "connected" must be read from m_bOpen and not from the pointer.
        EXPECT_EQ(g_pComPort->m_bOpen, 0);
        EXPECT_NE(static_cast<Crc32*>(g_pCrc32), nullptr);
        EXPECT_TRUE(g_hCollectorThread.joinable());
        EXPECT_EQ(g_bActive, 0);
    });
}

TEST_F(AppMainDialogTest, WithoutPortsTheComListAndItsFieldAreEmpty) {
    RunDialog([&](CMirrowenDlg& dlg) {
        const ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
        EXPECT_EQ(com.GetCount(), 0);
        // -1 means that nothing is selected, as there is no first entry to choose.
        EXPECT_EQ(com.GetCurSel(), -1);
        EXPECT_EQ(com.GetWindowText(), "");
    });
}

TEST_F(AppMainDialogTest, ClosingWhileConnectedShutsTheLinkDown) {
    test_support::PtyPair device{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(device.ok());
    const int result = RunDialog([&](CMirrowenDlg& dlg) {
        ASSERT_TRUE(Connect(dlg, device));
        // The port is held: nobody else may open it.
        platform::SerialDevice other;
        EXPECT_EQ(other.open(device.slavePath(), 230400).code, EBUSY);

        input::Close(dlg.GetSafeHwnd());
        EXPECT_TRUE(ServeUntil([&] { return !dlg.IsWindowVisible(); }));
        // Shut down before the window goes away.
        EXPECT_EQ(static_cast<CComPort*>(g_pComPort), nullptr);
        EXPECT_FALSE(g_hCollectorThread.joinable());
        EXPECT_EQ(g_bCollectorRun, 0);
    });
    EXPECT_EQ(result, ui::IDCANCEL);
    platform::SerialDevice other;
    EXPECT_TRUE(other.open(device.slavePath(), 230400).ok()) << "the port was not released";
}

// One key that ends the dialog and the result that RunDialog must then return.
struct EndKey {
    const char* name;
    ui::UINT key;
    int result;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// raw bytes.
void PrintTo(const EndKey& k, std::ostream* os) {
    *os << k.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class AppEndKeyTest : public AppMainDialogTest, public ::testing::WithParamInterface<EndKey> {};

TEST_P(AppEndKeyTest, EndsTheDialogWithoutTheShutdownSequence) {
    test_support::PtyPair device{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(device.ok());
    const int result = RunDialog([&](CMirrowenDlg& dlg) {
        ASSERT_TRUE(Connect(dlg, device));
        // No push button has the focus.
        dlg.GetDlgItem(res::IDC_COMBO_COM).SetFocus();
        // The dialog's own loop turns the key into its command: leave it to that loop.
        input::PressKey(dlg.GetSafeHwnd(), GetParam().key);
    });
    EXPECT_EQ(result, GetParam().result);
    ASSERT_NE(static_cast<CComPort*>(g_pComPort), nullptr);
    EXPECT_EQ(g_pComPort->m_bOpen, 1);
    EXPECT_TRUE(g_hCollectorThread.joinable());
}

// The last argument names the cases after the key, so a failure reads as Escape or Enter and not
// as an index.
INSTANTIATE_TEST_SUITE_P(Keys, AppEndKeyTest,
                         ::testing::Values(EndKey{"Escape", ui::VK_ESCAPE, ui::IDCANCEL},
                                           EndKey{"Enter", ui::VK_RETURN, ui::IDOK}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppMainDialogTest, ScanRefillsTheListOnlyWhileDisconnected) {
    test_support::PtyPair device{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(device.ok());
    SetPorts({"ttyUSB0"});
    RunDialog([&](CMirrowenDlg& dlg) {
        const ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
        SetPorts({"ttyACM3", "ttyUSB2"});
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_SCAN);
        ASSERT_TRUE(ServeUntil([&] { return com.GetCount() == 2; }));
        EXPECT_EQ(com.GetLBText(0), "ttyACM3");
        EXPECT_EQ(com.GetWindowText(), "ttyACM3");

        ASSERT_TRUE(Connect(dlg, device));
        EXPECT_FALSE(ControlEnabled(dlg, res::IDC_BUTTON_SCAN));
        SetPorts({"ttyS9"});
        // Even a click that reaches the handler leaves the list alone while connected.
        dlg.PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_BUTTON_SCAN, ui::BN_CLICKED));
        ServeUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(com.GetCount(), 2);
        EXPECT_EQ(com.GetLBText(1), "ttyUSB2");
    });
}

TEST_F(AppMainDialogTest, AboutCommandOpensTheAboutBoxForAnyLowBits) {
    for (const ui::UINT command : {0x0010u, 0x0011u, 0x001Fu}) {
        SCOPED_TRACE(command);
        RunDialog([&](CMirrowenDlg& dlg) {
            bool mainEnabledMeanwhile = true;
            const std::size_t before = recorder_.TopLevels().size();
            // The about box runs its own modal loop; a user closes it from outside.
            std::jthread user([&] {
                const ui::WindowHandle about = recorder_.WaitFor(100, std::chrono::seconds(10));
                ASSERT_TRUE(about);
                EXPECT_EQ(ui::Window(about).GetWindowText(), "Tolvane Info");
                mainEnabledMeanwhile = dlg.IsWindowEnabled();
                input::Click(about, ui::IDOK);
            });
            dlg.PostMessage(ui::WM_SYSCOMMAND, command);
            EXPECT_TRUE(ServeUntil(
                [&] { return recorder_.TopLevels().size() > before && dlg.IsWindowEnabled(); }));
            user.join();
            EXPECT_FALSE(mainEnabledMeanwhile) << "the main window waits for the about box";
            EXPECT_TRUE(dlg.IsWindowVisible());
        });
        recorder_.Forget();
    }
}

TEST_F(AppMainDialogTest, AboutEntryIsChosenFromTheSystemMenuAndClosedWithEscape) {
    RunDialog([&](CMirrowenDlg& dlg) {
        std::jthread user([&] {
            const ui::WindowHandle about = recorder_.WaitFor(100, std::chrono::seconds(10));
            ASSERT_TRUE(about);
            input::PressKey(about, ui::VK_ESCAPE);
        });
        ASSERT_TRUE(input::ChooseSystemMenuItem(dlg.GetSafeHwnd(), 0x0010));
        EXPECT_TRUE(ServeUntil(
            [&] { return static_cast<bool>(recorder_.Find(100)) && dlg.IsWindowEnabled(); }));
        user.join();
        EXPECT_FALSE(ui::IsWindow(recorder_.Find(100)));
    });
}

TEST_F(AppMainDialogTest, EveryBackgroundIsWhite) {
    RunDialog([&](CMirrowenDlg& dlg) {
        const auto colors = backend_.renderColors(dlg.GetSafeHwnd());
        const auto has = [&](ui::UINT type) {
            return std::any_of(colors.begin(), colors.end(),
                               [&](const auto& r) { return r.ctlColorType == type; });
        };
        EXPECT_TRUE(has(ui::CTLCOLOR_DLG));
        EXPECT_TRUE(has(ui::CTLCOLOR_STATIC));
        EXPECT_TRUE(has(ui::CTLCOLOR_BTN));
        for (const auto& record : colors) {
            EXPECT_EQ(record.colors.brush, ui::Brush::Solid(ui::RGB(255, 255, 255)))
                << record.ctlColorType;
            EXPECT_EQ(record.colors.textColor, ui::RGB(0, 0, 0));
        }
    });
}

TEST_F(AppMainDialogTest, MinimisedWindowDrawsItsIconCentred) {
    RunDialog([&](CMirrowenDlg& dlg) {
        input::Minimise(dlg.GetSafeHwnd());
        ASSERT_TRUE(ServeUntil([&] { return dlg.IsIconic(); }));
        // Clears the earlier paints, so that front() is a paint made after the window was
        // minimised.
        backend_.clearPaints();
        dlg.Invalidate();
        ASSERT_TRUE(ServeUntil([&] { return !backend_.paints().empty(); }));
        ui::Rect client;
        dlg.GetClientRect(client);
        const auto ops = backend_.paints().front().ops;
        ASSERT_FALSE(ops.empty());
        // The icon must be the last operation, so nothing drawn later can cover it.
        const ui::DrawOp& icon = ops.back();
        EXPECT_EQ(icon.kind, ui::DrawOp::Kind::DrawIcon);
        EXPECT_EQ(icon.icon, ui::Icon{155});
        // The + 1 rounds an odd remainder up: a client width of 161 leaves 129, and (129 + 1) / 2
        // gives 65, while a width of 160 gives 129 / 2 = 64.
        EXPECT_EQ(icon.rect.left, (client.Width() - 32 + 1) / 2);
        EXPECT_EQ(icon.rect.top, (client.Height() - 32 + 1) / 2);

        input::Restore(dlg.GetSafeHwnd());
        ASSERT_TRUE(ServeUntil([&] { return !dlg.IsIconic(); }));
        backend_.clearPaints();
        dlg.Invalidate();
        ASSERT_TRUE(ServeUntil([&] { return !backend_.paints().empty(); }));
        const auto restoredOps = backend_.paints().front().ops;
        // The icon belongs to the minimised state alone; after restoring, the paint must not
        // contain it.
        for (const auto& op : restoredOps) {
            EXPECT_NE(op.kind, ui::DrawOp::Kind::DrawIcon);
        }
        EXPECT_EQ(ui::Icon::fromParam(dlg.SendMessage(ui::WM_QUERYDRAGICON)), ui::Icon{155});
    });
}

TEST_F(AppMainDialogTest, BrowsePutsTheChosenPathIntoTheEditBox) {
    // The chosen file must exist; any name is taken, ".img" or not.
    char path[] = "/tmp/tolvane-browse-XXXXXX.bin";
    const int fd = ::mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string chosen = path;
    std::vector<ui::FileDialogAction> answers{{ui::FileDialogAction::Kind::Choose, chosen},
                                              {ui::FileDialogAction::Kind::Cancel, {}}};
    std::size_t next = 0;
    backend_.setFileDialogScript(
        [&](const headless::FileDialogRecord&) { return answers.at(next++); });
    RunDialog([&](CMirrowenDlg& dlg) {
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_BROWSE);
        ASSERT_TRUE(ServeUntil([&] { return next == 1; }));
        EXPECT_EQ(ControlText(dlg, res::IDC_EDIT_IMAGE), chosen);
        // Cancelled: the earlier path stays.
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_BROWSE);
        ASSERT_TRUE(ServeUntil([&] { return next == 2; }));
        EXPECT_EQ(ControlText(dlg, res::IDC_EDIT_IMAGE), chosen);
    });
    ::unlink(path);
    const auto dialogs = backend_.fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    const headless::FileDialogRecord& first = dialogs[0];
    EXPECT_TRUE(first.open);
    EXPECT_EQ(first.defaultExtension, "img");
    EXPECT_EQ(first.initialFileName, "*.img");
    EXPECT_EQ(first.flags, ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY);
    EXPECT_EQ(first.filterIndex, 1);
    EXPECT_EQ(first.filters, (std::vector<ui::FileFilter>{{"Image Files (*.img)", "*.img"},
                                                          {"All Files (*.*)", "*.*"}}));
    // With no image named the desktop chooses the folder; then the chooser opens at the image's.
    EXPECT_EQ(first.initialDirectory, "");
    EXPECT_EQ(dialogs[1].initialDirectory, "/tmp");
}

TEST_F(AppMainDialogTest, TimerOtherThanTheResponseTimerChangesNothing) {
    RunDialog([&](CMirrowenDlg& dlg) {
        // Sets the flags as they stand while an answer is awaited, so a handler that ignored the
        // timer's number would visibly change them.
        g_bAck = 1;
        g_bExpectResponse = 1;
        dlg.SendMessage(ui::WM_TIMER, 7);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(g_bAck, 1);
        EXPECT_EQ(g_bResponseReady, 0);
        EXPECT_EQ(g_bExpectResponse, 1);
    });
}

TEST_F(AppMainDialogTest, ResponseTimerForcesANegativeAnswerAfterItsBox) {
    backend_.useManualClock();
    RunDialog([&](CMirrowenDlg& dlg) {
        g_bAck = 1;
        g_bExpectResponse = 1;
        backend_.setMessageBoxScript([&](const headless::MessageBoxRecord&) {
            // The flags change only once the box is closed.
            EXPECT_EQ(g_bAck, 1);
            EXPECT_EQ(g_bResponseReady, 0);
            return ui::IDOK;
        });
        dlg.SetTimer(2, 3000);
        dlg.SendMessage(ui::WM_TIMER, 2);
        EXPECT_EQ(g_bAck, 0);
        EXPECT_EQ(g_bResponseReady, 1);
        EXPECT_EQ(g_bExpectResponse, 0);
        g_bResponseReady = 0;
        // The handler killed the timer: it does not fire again.
        ServeUntil([] { return false; }, std::chrono::milliseconds(3300));
        EXPECT_EQ(Boxes().size(), 1u);
    });
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Timeout");
    EXPECT_EQ(
        boxes[0].text,
        "1. Disconnect the COM port\r\n2. Remove the USB cable\r\n3. Re-connect your Dovrik and PC "
        "\r\n3. Please try again");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace
