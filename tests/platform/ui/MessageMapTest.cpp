#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "UiTestSupport.h"

namespace uitest {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class UiMessageMapTest : public UiTest {};

bool contains(const Log& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST_F(UiMessageMapTest, TheFirstMatchingEntryInTableOrderTakesTheMessage) {
    TestDialog dlg;
    dlg.whenOpen = [&](TestDialog& d) {
        input::Click(d.GetSafeHwnd(), kGo);
        input::Click(d.GetSafeHwnd(), kScan);
        // Posted last, because OK ends the dialog and the two clicks have to be handled before it.
        d.PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED));
    };
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.log, (Log{"init", "go first", "scan", "ok", "destroy"}));
}

TEST_F(UiMessageMapTest, CloseCommandRunsTheHandlerThenDefaultProcessingEndsTheDialog) {
    TestDialog dlg;
    dlg.whenOpen = [](TestDialog& d) { input::Close(d.GetSafeHwnd()); };
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    // 61536 is SC_CLOSE. The handler logs the command and the shutdown, then default processing
    // turns it into a cancel, which ends the dialog.
    EXPECT_EQ(dlg.log, (Log{"init", "syscommand 61536", "shutdown", "cancel", "destroy"}));
    EXPECT_FALSE(dlg.IsWindow());
}

struct KeyCase {
    ui::UINT key;
    int focusId;  // 0: focus left where the dialog put it
    int expected; // the dialog's result
    const char* logged;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << "key " << c.key << " focus " << c.focusId << " -> " << c.logged;
}

class UiDialogKeyTest : public UiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(UiDialogKeyTest, KeysTakenByTheModalLoopBecomeCommands) {
    const KeyCase c = GetParam();
    TestDialog dlg;
    dlg.whenOpen = [&](TestDialog& d) {
        if (c.focusId != 0) {
            d.GetDlgItem(c.focusId).SetFocus();
        }
        input::PressKey(d.GetSafeHwnd(), c.key);
        // A click ends the dialog if the key did not.
        d.PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(9, ui::BN_CLICKED));
        // Ends the dialog in the row where Enter presses the scan button, which is why that row
        // expects IDCANCEL. The key goes in first, so it is handled before this.
        d.PostMessage(ui::WM_SYSCOMMAND, ui::SC_CLOSE);
    };
    EXPECT_EQ(dlg.DoModal(), c.expected);
    EXPECT_TRUE(contains(dlg.log, c.logged)) << c.logged;
}

INSTANTIATE_TEST_SUITE_P(
    EscapeAndEnter, UiDialogKeyTest,
    ::testing::Values(KeyCase{ui::VK_ESCAPE, 0, ui::IDCANCEL, "cancel"},
                      KeyCase{ui::VK_ESCAPE, kScan, ui::IDCANCEL, "cancel"},
                      // The combo box (first tab stop) has the focus: no push button, so IDOK.
                      KeyCase{ui::VK_RETURN, 0, ui::IDOK, "ok"},
                      // A focused push button is pressed instead; the dialog stays open.
                      KeyCase{ui::VK_RETURN, kScan, ui::IDCANCEL, "scan"}));

TEST_F(UiMessageMapTest, EnterPressesTheDefaultPushButton) {
    TestDialog about(kAboutTemplate);
    about.whenOpen = [](TestDialog& d) { input::PressKey(d.GetSafeHwnd(), ui::VK_RETURN); };
    EXPECT_EQ(about.DoModal(), ui::IDOK);
}

TEST_F(UiMessageMapTest, EveryTimerIdGoesThroughTheHandlerThenDefaultProcessing) {
    backend.useManualClock();
    TestDialog dlg;
    dlg.whenOpen = [&](TestDialog& d) {
        d.SetTimer(kOneShotTimer, 3000);
        d.SetTimer(5, 1000);
        // Timer 5 expires at 1000, 2000 and 3000 ms, which gives its 3 entries; the one-shot timer
        // expires at 3000 ms.
        backend.serveFor(3500ms);
        d.EndDialog(ui::IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    // Timer 2 killed itself at its first expiry; timer 5 went on, unharmed by the default.
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "timer 2"), 1);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "timer 5"), 3);
}

TEST_F(UiMessageMapTest, TimersOfADestroyedDialogStop) {
    backend.useManualClock();
    TestDialog dlg;
    ui::WindowHandle hwnd;
    dlg.whenOpen = [&](TestDialog& d) {
        hwnd = d.GetSafeHwnd();
        d.SetTimer(5, 100);
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    // Ten periods of the timer pass after the dialog is gone; a surviving timer would leave a
    // message for PeekMessage to find.
    backend.advanceClock(1000ms);
    ui::Msg msg;
    EXPECT_FALSE(ui::PeekMessage(msg, ui::PM_REMOVE));
    EXPECT_FALSE(ui::KillTimer(hwnd, 5));
}

TEST_F(UiMessageMapTest, UnmappedMessagesGetDefaultDialogProcessing) {
    TestDialog about(kAboutTemplate); // its class has a map, but no entry for these
    std::string caption;
    about.whenOpen = [&](TestDialog& d) {
        // Sent, not posted, so the new caption can be read straight away. WM_CLOSE is posted and
        // waits until the hook has returned.
        d.SendMessage(ui::WM_SETTEXT, 0, reinterpret_cast<ui::LPARAM>("Renamed"));
        caption = d.GetWindowText();
        d.PostMessage(ui::WM_CLOSE);
    };
    EXPECT_EQ(about.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(caption, "Renamed");
}

// A dialog whose class maps nothing: everything is default processing.
class PlainDialog : public ui::Dialog {
public:
    PlainDialog() : Dialog(kAboutTemplate) {}
};

TEST_F(UiMessageMapTest, ADialogWithoutAMapEndsThroughDefaultProcessing) {
    PlainDialog dlg;
    // There is no whenOpen hook here, so the call waits in the queue until DoModal's loop serves
    // it and the window exists.
    ui::MessageQueue::current()->postCall([&] { input::Close(dlg.GetSafeHwnd()); });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

TEST_F(UiMessageMapTest, SystemMenuItemPostsItsCommandAndMinimiseIsDefaultProcessing) {
    TestDialog dlg;
    bool chose = false;
    bool unknown = true;
    bool iconic = false;
    dlg.whenOpen = [&](TestDialog& d) {
        ui::Menu* menu = d.GetSystemMenu(false);
        ASSERT_NE(menu, nullptr);
        menu->AppendMenu(ui::MF_SEPARATOR);
        menu->AppendMenu(ui::MF_STRING, kAboutCommand, "About(&A)...");
        chose = input::ChooseSystemMenuItem(d.GetSafeHwnd(), kAboutCommand);
        unknown = input::ChooseSystemMenuItem(d.GetSafeHwnd(), 0x0020);
        input::Minimise(d.GetSafeHwnd());
        d.PostMessage(ui::WM_SYSCOMMAND, kAboutCommand | 0x3); // low bits don't matter
        // Waits for the last message posted, so that the menu command and the minimise before it
        // are done when IsIconic is read. The log holds the raw value 19, which is 16 | 3; with
        // the low four bits masked it matches the About entry.
        serveUntil([&] { return std::count(d.log.begin(), d.log.end(), "syscommand 19") == 1; });
        iconic = d.IsIconic();
        d.EndDialog(ui::IDOK);
    };
    int abouts = 0;
    dlg.onAbout = [&](TestDialog&) { ++abouts; };
    dlg.DoModal();
    EXPECT_TRUE(chose);
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(iconic);
    // One call comes from the chosen menu item and one from the command posted with its low bits
    // set.
    EXPECT_EQ(abouts, 2);
}

// Arrow keys on a focused automatic radio button move the check and the focus to the next or
// previous button of its group, round its end, never into another group, as a click does.
TEST_F(UiMessageMapTest, ArrowKeysMoveTheCheckWithinTheRadioGroup) {
    TestDialog dlg;
    std::vector<std::pair<int, int>> seen; // (checked, focused) after each key
    // Posted after each key, so that it runs once the key has been handled.
    dlg.onRun = [&] {
        const int checked = dlg.IsDlgButtonChecked(kRadioA) == ui::BST_CHECKED   ? kRadioA
                            : dlg.IsDlgButtonChecked(kRadioB) == ui::BST_CHECKED ? kRadioB
                                                                                 : 0;
        seen.emplace_back(checked, dlg.GetFocus().GetDlgCtrlID());
    };
    dlg.whenOpen = [&](TestDialog& d) {
        const ui::WindowHandle h = d.GetSafeHwnd();
        d.CheckDlgButton(kRadioC, ui::BST_CHECKED);
        input::Click(h, kRadioA);
        for (const ui::UINT key : {ui::VK_RIGHT, ui::VK_DOWN, ui::VK_LEFT, ui::VK_UP, ui::VK_UP}) {
            d.PostMessage(ui::WM_KEYDOWN, key);
            d.PostMessage(WM_APP_RUN);
        }
        d.PostMessage(ui::WM_SYSCOMMAND, ui::SC_CLOSE);
    };
    dlg.DoModal();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{kRadioB, kRadioB},
                                                      {kRadioA, kRadioA},
                                                      {kRadioB, kRadioB},
                                                      {kRadioA, kRadioA},
                                                      {kRadioB, kRadioB}}));
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "radio A"), 3);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "radio B"), 3);
}

} // namespace
} // namespace uitest
