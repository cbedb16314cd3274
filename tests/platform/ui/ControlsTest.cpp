/*
 * Drives a dialog's controls by two routes: wrapper calls on the control objects, and simulated
 * input aimed at a control id. Tests hand a body to withDialog, which runs it from the whenOpen
 * hook while the dialog is open. Simulated input waits in the queue, so the tests call drain
 * before they read a control's state. Handlers append to dlg.log, whose entries are counted after
 * the dialog has closed to see which notifications were sent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UiTestSupport.h"

namespace uitest {
namespace {

using Log = std::vector<std::string>;

class UiControlsTest : public UiTest {
protected:
    // Runs body while a test dialog is open, then ends the dialog.
    void withDialog(const std::function<void(TestDialog&)>& body) {
        // An ASSERT that fails in body returns from body alone, so EndDialog still runs and
        // DoModal can return.
        dlg.whenOpen = [&](TestDialog& d) {
            body(d);
            d.EndDialog(ui::IDOK);
        };
        ASSERT_EQ(dlg.DoModal(), ui::IDOK);
    }

    // Serves the queue until nothing is left.
    void drain() { backend.serveFor(std::chrono::milliseconds(0)); }

    // A fixture member rather than a local, so its log and control wrappers can still be read once
    // the window is gone.
    TestDialog dlg;
};

TEST_F(UiControlsTest, ComboBoxKeepsItemsSelectionAndEditField) {
    withDialog([&](TestDialog& d) {
        ui::ComboBox& combo = d.m_combo;
        // The template's initialisation data put one item in.
        ASSERT_EQ(combo.GetCount(), 1);
        EXPECT_EQ(combo.GetLBText(0), "230400");
        EXPECT_EQ(combo.GetCurSel(), -1);
        EXPECT_EQ(combo.GetWindowText(), "");

        EXPECT_EQ(combo.SetCurSel(0), 0);
        EXPECT_EQ(combo.GetWindowText(), "230400");

        combo.ResetContent();
        EXPECT_EQ(combo.GetCount(), 0);
        EXPECT_EQ(combo.GetCurSel(), -1);
        EXPECT_EQ(combo.GetWindowText(), "") << "reset empties the edit field too";
        EXPECT_EQ(combo.SetCurSel(0), ui::CB_ERR);

        EXPECT_EQ(combo.AddString("ttyUSB1"), 0);
        EXPECT_EQ(combo.AddString("ttyACM0"), 1); // unsorted: kept in the order added
        EXPECT_EQ(combo.AddString("ttyUSB0"), 2);
        EXPECT_EQ(combo.SetCurSel(1), 1);
        EXPECT_EQ(combo.GetWindowText(), "ttyACM0");
        // The search ignores case, and a start of -1 makes it begin at the first item.
        EXPECT_EQ(combo.FindStringExact(-1, "TTYusb0"), 2);
        EXPECT_EQ(combo.GetLBText(7), "");
        EXPECT_EQ(combo.GetLBTextLen(7), ui::CB_ERR);

        // An index past the end fails and also drops the selection of item 1. Passing -1 clears
        // the selection on purpose, yet it returns CB_ERR as well, so the result alone can't tell
        // the two apart.
        EXPECT_EQ(combo.SetCurSel(9), ui::CB_ERR);
        EXPECT_EQ(combo.GetCurSel(), -1);
        EXPECT_EQ(combo.SetCurSel(-1), ui::CB_ERR);
        EXPECT_EQ(combo.GetWindowText(), "");
    });
}

TEST_F(UiControlsTest, TypingIntoTheComboClearsTheSelectionAndChoosingSetsIt) {
    withDialog([&](TestDialog& d) {
        const ui::WindowHandle h = d.GetSafeHwnd();
        d.m_combo.SetCurSel(0);
        input::TypeText(h, kCombo, "115200x");
        drain();
        EXPECT_EQ(d.m_combo.GetCurSel(), -1);
        EXPECT_EQ(d.m_combo.GetWindowText(), "115200x");

        input::SelectItem(h, kCombo, 0);
        drain();
        EXPECT_EQ(d.m_combo.GetCurSel(), 0);
        EXPECT_EQ(d.m_combo.GetWindowText(), "230400");

        input::TypeText(h, kCombo, "");
        drain();
        EXPECT_EQ(d.m_combo.GetWindowText(), "");
        EXPECT_EQ(d.m_combo.GetCurSel(), -1);
        // A choice beyond the list is no choice.
        input::SelectItem(h, kCombo, 3);
        drain();
        EXPECT_EQ(d.m_combo.GetCurSel(), -1);
    });
    // Typing notifies once per character: 7 for "115200x", plus 1 for replacing the text with
    // nothing, makes 8. SetCurSel sends no notification and the choice of item 3 is refused, which
    // leaves one selchange.
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "combo editchange"), 8);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "combo selchange"), 1);
}

TEST_F(UiControlsTest, TypingIntoAnEditReplacesItsTextAndNotifies) {
    withDialog([&](TestDialog& d) {
        const ui::WindowHandle h = d.GetSafeHwnd();
        input::TypeText(h, kEdit, "/tmp/a.img");
        drain();
        EXPECT_EQ(d.GetDlgItemText(kEdit), "/tmp/a.img");
        input::TypeText(h, kEdit, "/tmp/\xC3\xA9.img"); // UTF-8 survives
        drain();
        EXPECT_EQ(d.GetDlgItemText(kEdit), "/tmp/\xC3\xA9.img");
        d.SetDlgItemText(kEdit, "set");
        EXPECT_EQ(d.GetDlgItemText(kEdit), "set");
        d.GetDlgItem(kEdit).EnableWindow(false);
        input::TypeText(h, kEdit, "ignored");
        drain();
        EXPECT_EQ(d.GetDlgItemText(kEdit), "set");
    });
    // Characters are counted, not bytes: the accented letter takes two bytes but gives one
    // notification, so both paths count 10. SetDlgItemText adds the last 1, and typing into the
    // disabled edit adds none.
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "edit change"), 10 + 10 + 1);
}

TEST_F(UiControlsTest, AutomaticRadioButtonsCheckWithinTheirGroupOnly) {
    withDialog([&](TestDialog& d) {
        const ui::WindowHandle h = d.GetSafeHwnd();
        d.CheckDlgButton(kRadioC, ui::BST_CHECKED);
        input::Click(h, kRadioA);
        drain();
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioA), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioB), 0u);
        input::Click(h, kRadioB);
        drain();
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioA), 0u);
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioB), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioC), 1u) << "another group";

        d.CheckRadioButton(kRadioA, kRadioB, kRadioA);
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioA), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(kRadioB), 0u);
    });
    // CheckRadioButton changes the checks without a click, so A's count stays at the one from
    // input::Click.
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "radio A"), 1);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "radio B"), 1);
}

TEST_F(UiControlsTest, DisabledButtonsAndButtonsOfADisabledDialogIgnoreClicks) {
    withDialog([&](TestDialog& d) {
        const ui::WindowHandle h = d.GetSafeHwnd();
        const ui::Window scan = d.GetDlgItem(kScan);
        // EnableWindow returns whether the window was disabled before the call: false here, true
        // when it is enabled again.
        EXPECT_FALSE(scan.EnableWindow(false));
        input::Click(h, kScan);
        drain();
        EXPECT_TRUE(scan.EnableWindow(true));
        d.EnableWindow(false);
        input::Click(h, kScan);
        drain();
        d.EnableWindow(true);
        input::Click(h, kScan);
        // Disabled between press and release: no click either.
        ui::PostMessage(scan.GetSafeHwnd(), ui::WM_LBUTTONDOWN);
        drain();
        scan.EnableWindow(false);
        ui::PostMessage(scan.GetSafeHwnd(), ui::WM_LBUTTONUP);
        drain();
    });
    // Of the three full clicks, just the one made with button and dialog both enabled is logged;
    // the split press and release adds none.
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "scan"), 1);
}

TEST_F(UiControlsTest, ButtonTextAndCheckThroughTheWrapper) {
    withDialog([&](TestDialog& d) {
        d.m_go.SetWindowText("Disconnect");
        EXPECT_EQ(d.GetDlgItemText(kGo), "Disconnect");
        ui::Button radio;
        radio.Attach(d.GetDlgItem(kRadioB).GetSafeHwnd());
        radio.SetCheck(ui::BST_CHECKED);
        EXPECT_EQ(radio.GetCheck(), ui::BST_CHECKED);
        d.m_go.Click();
    });
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "go first"), 1);
}

TEST_F(UiControlsTest, ProgressBarKeepsPositionInRangeAndItsColour) {
    withDialog([&](TestDialog& d) {
        ui::ProgressBar& bar = d.m_progress;
        int low = -1;
        int high = -1;
        bar.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 100);
        bar.SetRange(0, 1000);
        bar.GetRange(low, high);
        EXPECT_EQ(high, 1000);
        // SetPos returns the position before the call and clamps the new one: 1500 becomes 1000,
        // and -4 becomes 0. A new range clamps too, so SetRange32(10, 20) lifts the position from
        // 0 to 10.
        EXPECT_EQ(bar.SetPos(999), 0);
        EXPECT_EQ(bar.SetPos(1500), 999);
        EXPECT_EQ(bar.GetPos(), 1000);
        bar.SetPos(-4);
        EXPECT_EQ(bar.GetPos(), 0);
        bar.SetRange32(10, 20);
        EXPECT_EQ(bar.GetPos(), 10);

        EXPECT_EQ(bar.SetBarColor(ui::RGB(128, 239, 61)), ui::CLR_DEFAULT);
        EXPECT_EQ(bar.SetBarColor(ui::RGB(100, 100, 100)), ui::RGB(128, 239, 61));
        EXPECT_EQ(bar.GetBarColor(), ui::RGB(100, 100, 100));
    });
}

TEST_F(UiControlsTest, WrappersOfAGoneWindowDoNothing) {
    // The empty body opens and closes the dialog, which leaves the wrappers without a window.
    // AddString then gives 0, the same as a successful first insert, not CB_ERR.
    withDialog([](TestDialog&) {});
    EXPECT_EQ(dlg.m_combo.GetCurSel(), -1);
    EXPECT_EQ(dlg.m_combo.AddString("x"), 0);
    EXPECT_EQ(dlg.m_progress.SetPos(5), 0);
    EXPECT_EQ(dlg.m_go.GetWindowText(), "");
    EXPECT_FALSE(dlg.m_go.IsWindow());
}

} // namespace
} // namespace uitest
