/*
 * Drives the Connect button of the real dialog against pseudo-terminals and checks the controls,
 * the global link state and the message boxes. Each test hands RunDialog a script that types into
 * the combo boxes, clicks and waits for the dialog to handle it. Boxes are read after the dialog
 * has ended, from the harness's record. The parameterised test at the end repeats the connection
 * with different baud texts.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserInput.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "support/PtyPair.h"

namespace ui = platform::ui;
namespace headless = platform::ui::headless;
namespace input = platform::ui::input;

namespace {

// Adds the steps these tests share. Both input helpers return false when the harness's wait times
// out, so callers assert on them before looking at the dialog.
class AppConnectTest : public DialogHarness {
protected:
    bool ClickConnect(CMirrowenDlg& dlg) {
        // The count is taken before the click, so only a click handled from here on ends the wait.
        // The same button connects and disconnects, and both count.
        const int before = ConnectsHandled();
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
        return ServeUntil([&] { return ConnectsHandled() > before; });
    }
    bool Type(CMirrowenDlg& dlg, int id, const std::string& text) {
        input::TypeText(dlg.GetSafeHwnd(), id, text);
        // The input is handled as the queue is served, so the text is read back before the test
        // goes on; a click made too early could use a half-typed name.
        return ServeUntil([&] { return dlg.GetDlgItemText(id) == text; });
    }
    // While connected, the port, the baud rate and the scan button are locked, and the button
    // offers the opposite action.
    static bool ConnectedControls(const CMirrowenDlg& dlg) {
        return ControlText(dlg, res::IDC_BUTTON_CONNECT) == "Disconnect" &&
               !ControlEnabled(dlg, res::IDC_COMBO_COM) &&
               !ControlEnabled(dlg, res::IDC_COMBO_BAUD) &&
               !ControlEnabled(dlg, res::IDC_BUTTON_SCAN);
    }
    static bool DisconnectedControls(const CMirrowenDlg& dlg) {
        return ControlText(dlg, res::IDC_BUTTON_CONNECT) == "Connect" &&
               ControlEnabled(dlg, res::IDC_COMBO_COM) &&
               ControlEnabled(dlg, res::IDC_COMBO_BAUD) &&
               ControlEnabled(dlg, res::IDC_BUTTON_SCAN);
    }
};

TEST_F(AppConnectTest, WithoutAPortNameAsksForOne) {
    RunDialog([&](CMirrowenDlg& dlg) {
        ASSERT_TRUE(ClickConnect(dlg));
        EXPECT_TRUE(DisconnectedControls(dlg));
        // The global state must agree with the controls: neither the active flag nor the port
        // object may claim an open link.
        EXPECT_EQ(g_bActive, 0);
        EXPECT_EQ(g_pComPort->m_bOpen, 0);
    });
    const auto boxes = Boxes();
    // Fatal on a mismatch, because the lines below index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Info");
    EXPECT_EQ(boxes[0].text, "Please select COM port and baud rate.");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
}

TEST_F(AppConnectTest, TypedNameOpensThePortAndDisconnectClosesIt) {
    test_support::PtyPair device{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(device.ok());
    // A listed port that is not the typed one: the typed name wins once the selection is gone.
    SetPorts({"ttyUSB7"});
    RunDialog([&](CMirrowenDlg& dlg) {
        ASSERT_TRUE(Type(dlg, res::IDC_COMBO_COM, device.slavePath()));
        ASSERT_TRUE(ClickConnect(dlg));
        EXPECT_TRUE(ConnectedControls(dlg));
        EXPECT_TRUE(dlg.IsConnected());
        EXPECT_EQ(g_bActive, 1);
        EXPECT_EQ(g_pComPort->m_bOpen, 1);
        // No baud text was typed, so this is the rate the dialog starts with.
        EXPECT_EQ(device.baud(), 230400u);
        // Port names are not cut short: a /dev/pts path is far longer than five characters.
        EXPECT_GT(device.slavePath().size(), 5u);

        const ui::ProgressBar bar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
        // Moved off zero first, so that the 0 expected after the disconnect shows a real reset.
        bar.SetPos(300);
        // The port is open, so this click disconnects.
        ASSERT_TRUE(ClickConnect(dlg));
        EXPECT_TRUE(DisconnectedControls(dlg));
        EXPECT_FALSE(dlg.IsConnected());
        EXPECT_EQ(g_bActive, 0);
        EXPECT_EQ(g_pComPort->m_bOpen, 0);
        EXPECT_EQ(bar.GetPos(), 0);

        // The same port object opens again.
        ASSERT_TRUE(ClickConnect(dlg));
        // The script ends while connected, so the harness closes the dialog with the port still
        // open.
        EXPECT_TRUE(dlg.IsConnected());
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AppConnectTest, PortHeldByAnotherProgramStaysDisconnected) {
    test_support::PtyPair device{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(device.ok());
    platform::SerialDevice holder;
    // Opened before the dialog tries, and held until the test ends, so the dialog's own open is
    // refused with EBUSY.
    ASSERT_TRUE(holder.open(device.slavePath(), 115200).ok());
    RunDialog([&](CMirrowenDlg& dlg) {
        ASSERT_TRUE(Type(dlg, res::IDC_COMBO_COM, device.slavePath()));
        ASSERT_TRUE(ClickConnect(dlg));
        EXPECT_TRUE(DisconnectedControls(dlg));
        EXPECT_EQ(g_bActive, 0);
        // The box text is the same as for a port that does not exist; only the stored error code
        // tells the two apart.
        EXPECT_EQ(dlg.LastConnectError().code, EBUSY);
    });
    EXPECT_EQ(BoxLines(),
              (std::vector<std::string>{"tolvane: Please check that the USB cable and COM Port."}));
}

TEST_F(AppConnectTest, MissingPortFailsWithTheCableMessage) {
    RunDialog([&](CMirrowenDlg& dlg) {
        // A bare name with no such device behind it; the open must fail with ENOENT.
        ASSERT_TRUE(Type(dlg, res::IDC_COMBO_COM, "ttyNOSUCH99"));
        ASSERT_TRUE(ClickConnect(dlg));
        EXPECT_FALSE(dlg.IsConnected());
        EXPECT_EQ(dlg.LastConnectError().code, ENOENT);
    });
    EXPECT_EQ(BoxLines(),
              (std::vector<std::string>{"tolvane: Please check that the USB cable and COM Port."}));
}

// Pairs a typed baud text with the rate the device must end up with.
struct BaudCase {
    std::string text;
    std::uint32_t rate; // 0: the open fails
};

void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// AppConnectTest is already a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AppConnectBaudTest : public AppConnectTest, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(AppConnectBaudTest, BaudTextBecomesTheLineRate) {
    test_support::PtyPair device{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(device.ok());
    RunDialog([&](CMirrowenDlg& dlg) {
        ASSERT_TRUE(Type(dlg, res::IDC_COMBO_COM, device.slavePath()));
        ASSERT_TRUE(Type(dlg, res::IDC_COMBO_BAUD, GetParam().text));
        ASSERT_TRUE(ClickConnect(dlg));
        // A rate of 0 must leave the dialog disconnected, even though the port itself could be
        // opened.
        EXPECT_EQ(dlg.IsConnected(), GetParam().rate != 0);
        if (GetParam().rate != 0) {
            // Read from the device's side of the line, so it shows the rate actually set and not
            // just the one parsed.
            EXPECT_EQ(device.baud(), GetParam().rate);
        }
    });
    if (GetParam().rate == 0) {
        EXPECT_EQ(BoxLines(), (std::vector<std::string>{
                                  "tolvane: Please check that the USB cable and COM Port."}));
    } else {
        EXPECT_TRUE(Boxes().empty());
    }
}

// "230400baud" connects at 230400 because parsing stops at the first letter. "99999999999" does
// not fit in 32 bits, so it becomes 0 and the open fails, as for "fast" and "-9600".
INSTANTIATE_TEST_SUITE_P(Texts, AppConnectBaudTest,
                         ::testing::Values(BaudCase{"115200", 115200}, BaudCase{"  9600", 9600},
                                           BaudCase{"230400baud", 230400}, BaudCase{"fast", 0},
                                           BaudCase{"-9600", 0}, BaudCase{"99999999999", 0}));

} // namespace
