// The wx back end's native modal loops (message boxes, the file dialog, the pop-up menu, an
// owned dialog) and the keyboard: the queue keeps being served inside them, and keys and the
// close button arrive as the messages the dialog expects.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <thread>

#include <wx/artprov.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include "NativeInput.h"
#include "WindowFixture.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messaging.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace wxtest {
namespace {

using platform::ui::wx::FileDialogAction;
using platform::ui::wx::MessageBoxRecord;

// A test builds a script of steps, and Run drives the dialog and the script together until the
// dialog ends. A modal call that blocks goes into onRun, so that the script can go on polling
// while the native loop is open.
class WxModalTest : public WindowFixture {
protected:
    // Asks the dialog, through the queue, to run its onRun work.
    static void RunInHandler(const ui::Window& dialog) {
        // Posting returns at once. A direct call would keep the script's step on the stack until
        // the modal call inside onRun returned, and the later steps that watch it could not be
        // reached.
        ui::PostMessage(dialog.GetSafeHwnd(), WM_APP_RUN, 0, 0);
    }
};

TEST_F(WxModalTest, MessageBoxKeepsServingTimersPostsAndSendsWhileOpen) {
    TestDialog dialog(kWindowTemplate);
    // Written by the worker and read by the test's thread; boxOpen goes the other way, hence both
    // are atomic.
    std::atomic<ui::LRESULT> sent{0};
    std::atomic<bool> boxOpen = false;
    std::thread worker;
    ui::WindowHandle self;
    dialog.onRun = [&] {
        self = dialog.GetSafeHwnd();
        dialog.SetTimer(7, 50);
        // The handle is copied into the thread, while the two atomics are referenced and so must
        // outlive it: the join after Run sees to that.
        worker = std::thread([&sent, &boxOpen, self] {
            // The post and the send come while the box is on the screen.
            EXPECT_TRUE(Eventually([&] { return boxOpen.load(); }, std::chrono::seconds(20)));
            ui::PostMessage(self, WM_APP_PING, 41, 0);
            // Blocks the worker until the window's thread has handled the message, so it can only
            // return if the box's own loop serves sends. The reply is the number plus one: 42
            // comes back as 43.
            sent = ui::SendMessage(self, WM_APP_PING, 42, 0);
        });
        const int answer = ui::MessageBox(self, "1. Disconnect\r\n2. Retry", "Timeout",
                                          platform::MB_OK | platform::MB_ICONERROR);
        dialog.KillTimer(7);
        dialog.log.push_back("box closed " + std::to_string(answer));
    };
    // Asked again and again while the box is up: kBoxStaysOpen leaves it open until the next call,
    // a button id closes it with that answer. IDOK becomes the 1 in "box closed 1".
    Backend().setMessageBoxScript([&](const MessageBoxRecord&) {
        boxOpen = true;
        // Held open until the queue has demonstrably been served from the box's own loop.
        const bool served =
            Logged(dialog, "timer 7") && Logged(dialog, "ping 41") && Logged(dialog, "ping 42");
        return served ? ui::IDOK : ui::kBoxStaysOpen;
    });
    auto script = ScriptFor(dialog);
    script->Do("open the box from a handler", [&] { RunInHandler(dialog); });
    script->Until("the box was closed", [&] { return Logged(dialog, "box closed 1"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
    // Waits for the reply to be stored before it is read; a thread still joinable at the end of
    // the test would terminate the process.
    worker.join();

    EXPECT_EQ(sent.load(), 43);
    ASSERT_EQ(Backend().messageBoxes().size(), 1u);
    const MessageBoxRecord box = Backend().messageBoxes()[0];
    EXPECT_EQ(box.owner, self);
    EXPECT_EQ(box.caption, "Timeout");
    EXPECT_EQ(box.text, "1. Disconnect\r\n2. Retry");
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
}

struct IconCase {
    ui::UINT type;
    std::string icon; // what the box shows
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
};

void PrintTo(const IconCase& icon, std::ostream* out) {
    *out << icon.name;
}

class MessageBoxIconTest : public WxModalTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(MessageBoxIconTest, ShowsTheIconTheTypeAsksFor) {
    TestDialog dialog(kWindowTemplate);
    dialog.onRun = [&] {
        ui::MessageBox(dialog.GetSafeHwnd(), "text", "Caption", GetParam().type);
    };
    // The box is answered once the screen shows it drawn: its own background in a corner and
    // the icon (a picture of other colours) at its place.
    bool drawn = false;
    // Taken before the dialog opens, so the ten seconds cover its start as well as every attempt
    // to see the box.
    const auto givingUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Backend().setMessageBoxScript([&](const MessageBoxRecord&) {
        // A box never seen drawn is closed all the same: the test then fails, it never hangs.
        if (!XwdInstalled() || std::chrono::steady_clock::now() > givingUp) {
            // With xwd at hand only the deadline leads here, and the picture then shows what was
            // on the screen. Without xwd the first call answers the box, and the check after Run
            // accepts drawn as false.
            if (XwdInstalled()) {
                SaveScreenshot(wxRect(0, 0, 800, 600),
                               ArtifactDir() + "/message-box-not-drawn.png");
            }
            return ui::IDOK;
        }
        wxTopLevelWindow* box = nullptr;
        for (wxWindow* window : wxTopLevelWindows) {
            if (window->IsShownOnScreen() && window->GetLabel() == "Caption") {
                box = static_cast<wxTopLevelWindow*>(window);
            }
        }
        const wxImage screen = CaptureScreen();
        if (box == nullptr || !screen.IsOk()) {
            return ui::kBoxStaysOpen;
        }
        // Takes a point in the box's client area and looks it up in the whole-screen capture. A
        // point off the screen gives an invalid colour instead of reading outside the image.
        const auto pixel = [&](wxPoint at) {
            const wxPoint on = box->ClientToScreen(at);
            if (!wxRect(screen.GetSize()).Contains(on)) {
                return wxColour();
            }
            return wxColour(screen.GetRed(on.x, on.y), screen.GetGreen(on.x, on.y),
                            screen.GetBlue(on.x, on.y));
        };
        const wxColour background = pixel({2, 2});
        const wxStaticBitmap* icon = nullptr;
        for (wxWindow* child : box->GetChildren()) {
            icon = icon != nullptr ? icon : dynamic_cast<const wxStaticBitmap*>(child);
        }
        // A corner that doesn't yet have the box's background means it is not painted, so its icon
        // area would prove nothing; the script tries again with a fresh capture.
        if (background != box->GetBackgroundColour() || icon == nullptr) {
            return ui::kBoxStaysOpen;
        }
        // A child's rectangle is relative to its parent's client area, the same coordinates pixel
        // takes. One differing pixel settles it and ends both loops.
        const wxRect place = icon->GetRect();
        for (int y = place.GetTop(); y < place.GetBottom() && !drawn; ++y) {
            for (int x = place.GetLeft(); x < place.GetRight() && !drawn; ++x) {
                drawn = pixel({x, y}) != background;
            }
        }
        return drawn ? ui::IDOK : ui::kBoxStaysOpen;
    });
    auto script = ScriptFor(dialog);
    script->Do("open", [&] { RunInHandler(dialog); });
    script->Until("shown and closed", [&] { return Backend().messageBoxes().size() == 1; });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
    ASSERT_EQ(Backend().messageBoxes().size(), 1u);
    EXPECT_EQ(Backend().messageBoxes()[0].icon, GetParam().icon);
    EXPECT_TRUE(drawn || !XwdInstalled());
}

INSTANTIATE_TEST_SUITE_P(
    Icons, MessageBoxIconTest,
    ::testing::Values(IconCase{platform::MB_ICONERROR, wxART_ERROR, "Error"},
                      IconCase{platform::MB_ICONWARNING, wxART_WARNING, "Warning"},
                      IconCase{platform::MB_ICONINFORMATION, wxART_INFORMATION, "Information"}),
    [](const ::testing::TestParamInfo<IconCase>& param) { return param.param.name; });

// Works on a temporary directory with one app.img in it. Browse leaves the dialog's result and
// path in the members, so that a test can check them after the dialog has gone.
class FileDialogTest : public WxModalTest {
protected:
    void SetUp() override {
        WxModalTest::SetUp();
        m_temp = std::make_unique<TempDir>("tolvane-wx");
        ASSERT_TRUE(m_temp->ok());
        m_dir = m_temp->path();
        std::ofstream(m_dir / "app.img") << "image";
    }
    void TearDown() override {
        m_temp.reset();
        WxModalTest::TearDown();
    }

    // Runs the image file dialog from a handler, as the browse button does, with a window
    // timer running meanwhile.
    void Browse(TestDialog& dialog) {
        dialog.onRun = [&] {
            // The tick is the proof that the queue runs under the native dialog: the script that
            // chooses a file holds its answer back until "timer 9" is logged.
            dialog.SetTimer(9, 30);
            // The filter is pairs of label and pattern split by bars and closed by two; the record
            // is expected without the closing ones.
            ui::FileDialog files(true, "img", "*.img", ui::OFN_HIDEREADONLY | ui::OFN_FILEMUSTEXIST,
                                 "Image Files (*.img)|*.img|All Files (*.*)|*.*||");
            m_result = files.DoModal();
            m_path = files.GetPathName();
            dialog.KillTimer(9);
            dialog.log.push_back("browsed");
        };
        auto script = ScriptFor(dialog);
        script->Do("open the file dialog", [&] { RunInHandler(dialog); });
        script->Until("it was answered", [&] { return Logged(dialog, "browsed"); });
        script->Do("close", [&] { Cancel(dialog); });
        Run(dialog, *script);
    }

    std::unique_ptr<TempDir> m_temp;
    std::filesystem::path m_dir;
    int m_result = 0;
    std::string m_path;
};

TEST_F(FileDialogTest, OpensWithTheFilterAndNameAndReturnsTheChosenFile) {
    TestDialog dialog(kWindowTemplate);
    Backend().setFileDialogScript([&](const platform::ui::FileDialogRecord&) {
        // Answered only once the queue has been served under the native dialog.
        if (!Logged(dialog, "timer 9")) {
            // An action with no kind set leaves the dialog open, and the script is asked again.
            return FileDialogAction{};
        }
        return FileDialogAction{FileDialogAction::Kind::Choose, (m_dir / "app.img").string()};
    });
    Browse(dialog);
    EXPECT_EQ(m_result, ui::IDOK);
    EXPECT_EQ(m_path, (m_dir / "app.img").string());
    ASSERT_EQ(Backend().fileDialogs().size(), 1u);
    const auto shown = Backend().fileDialogs()[0];
    EXPECT_EQ(shown.title, "Open");
    EXPECT_EQ(shown.nativeFilter, "Image Files (*.img)|*.img|All Files (*.*)|*.*");
    EXPECT_EQ(shown.filterIndex, 1);
    EXPECT_EQ(shown.initialFileName, "*.img");
    EXPECT_TRUE((shown.flags & ui::OFN_FILEMUSTEXIST) != 0);
}

TEST_F(FileDialogTest, CancelGivesNoPath) {
    TestDialog dialog(kWindowTemplate);
    Backend().setFileDialogScript([](const platform::ui::FileDialogRecord&) {
        return FileDialogAction{FileDialogAction::Kind::Cancel, {}};
    });
    Browse(dialog);
    EXPECT_EQ(m_result, ui::IDCANCEL);
    EXPECT_EQ(m_path, "");
}

TEST_F(WxModalTest, CloseButtonArrivesAsTheCloseSystemCommand) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("close the frame natively", [&] {
        EXPECT_FALSE(Frame(dialog)->Close()); // vetoed: the dialog decides
        EXPECT_TRUE(Frame(dialog)->IsShown());
    });
    // No step cancels here: the native close alone has to end the dialog, with the cancel result.
    // In the log, 61536 is 0xF060, Win32's SC_CLOSE.
    EXPECT_EQ(Run(dialog, *script), ui::IDCANCEL);
    // The dialog's own close handling (shutdown, then the base's), as on the headless back end.
    const std::vector<std::string> expected{"init", "syscommand 61536", "shutdown", "cancel",
                                            "destroy"};
    EXPECT_EQ(dialog.log, expected);
}

TEST_F(WxModalTest, EscapeCancelsTheDialog) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("press Escape in the edit box", [&] {
        // The click puts the keyboard focus in a child control, so Escape has to reach the dialog
        // from there and not from the frame.
        ClickWidget(Native(dialog, kEdit));
        PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(Run(dialog, *script), ui::IDCANCEL);
    EXPECT_TRUE(Logged(dialog, "cancel"));
}

TEST_F(WxModalTest, EnterInTheEditBoxEndsTheDialogWithOk) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("press Enter in the edit box", [&] {
        ClickWidget(Native(dialog, kEdit));
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(Run(dialog, *script), ui::IDOK);
    EXPECT_TRUE(Logged(dialog, "ok"));
}

TEST_F(WxModalTest, EnterGoesToThePushButtonTheKeyboardFocusIsOn) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("focus Go natively", [&] { Native(dialog, kGo)->SetFocus(); });
    // The focus was set on the native widget, not through the layer, so the key waits until the
    // layer reports it too. The comparison is by window handle.
    script->Until("the dialog knows", [&] {
        return dialog.GetFocus().GetSafeHwnd() == dialog.GetDlgItem(kGo).GetSafeHwnd();
    });
    script->Do("press Enter", [&] { PressKey(WXK_RETURN); });
    script->Until("Go was clicked", [&] { return Logged(dialog, "go first"); });
    script->Do("close", [&] { Cancel(dialog); });
    EXPECT_EQ(Run(dialog, *script), ui::IDCANCEL);
    // Enter must not press the default button as well, which would log "ok".
    EXPECT_FALSE(Logged(dialog, "ok"));
}

TEST_F(WxModalTest, AltAChoosesTheSystemMenuEntryWithThatMnemonic) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("add the entry and press Alt+A", [&] {
        ui::Menu* menu = dialog.GetSystemMenu(false);
        // A failed assertion here returns from the step's lambda only, not from the test.
        ASSERT_NE(menu, nullptr);
        menu->AppendMenu(ui::MF_SEPARATOR);
        menu->AppendMenu(ui::MF_STRING, kAboutCommand, "Tolvane Info(&A)...");
        // With the focus in the edit box the key could be taken as text; it must reach the system
        // menu instead. The ampersand marks A as the mnemonic, and kAboutCommand shows up in the
        // log as 16.
        ClickWidget(Native(dialog, kEdit));
        PressKey('A', wxMOD_ALT);
    });
    script->Until("the about command arrived", [&] { return Logged(dialog, "syscommand 16"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
}

TEST_F(WxModalTest, ContextMenuOffersTheSystemMenuAndPostsTheChoice) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("add the entry and right-click the dialog", [&] {
        ui::Menu* menu = dialog.GetSystemMenu(false);
        ASSERT_NE(menu, nullptr);
        menu->AppendMenu(ui::MF_SEPARATOR);
        menu->AppendMenu(ui::MF_STRING, kAboutCommand, "Tolvane Info(&A)...");
        wxUIActionSimulator hand;
        const wxRect client = Frame(dialog)->client()->GetScreenRect();
        // A point five pixels in from the client area's bottom right corner, in screen
        // coordinates, since the simulator moves the real pointer.
        hand.MouseMove(client.GetRight() - 5, client.GetBottom() - 5);
        hand.MouseClick(wxMOUSE_BTN_RIGHT);
    });
    // The menu is open in its own loop; the script goes on polling inside it.
    script->Until("wait for the menu", [start = std::chrono::steady_clock::now()] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
    });
    script->Do("choose the entry by its mnemonic", [&] { PressKey('a'); });
    script->Until("the about command arrived", [&] { return Logged(dialog, "syscommand 16"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
}

TEST_F(WxModalTest, OwnedDialogStaysAboveItsOwnerWhichTakesNoInputMeanwhile) {
    TestDialog dialog(kWindowTemplate);
    TestDialog owned(kAboutTemplate, &dialog);
    int ownedResult = 0;
    dialog.onRun = [&] {
        // A second modal loop nested in the owner's handler: the owner can't return from it before
        // the owned dialog ends, which is why giving up cancels from the inside out.
        ownedResult = owned.DoModal();
        dialog.log.push_back("owned closed");
    };
    auto script = ScriptFor(dialog);
    // Giving up ends the owned dialog first, then its owner.
    script->SetGiveUp([&] {
        Cancel(owned);
        Cancel(dialog);
    });
    script->Do("open the owned dialog", [&] { RunInHandler(dialog); });
    script->Until("it is on the screen", [&] {
        const auto* frame = Frame(owned);
        return frame != nullptr && frame->IsShownOnScreen();
    });
    script->Do("the owner is disabled in the layer, not greyed out", [&] {
        EXPECT_EQ(Frame(owned)->GetParent(), Frame(dialog));
        EXPECT_TRUE(Frame(owned)->HasFlag(wxFRAME_FLOAT_ON_PARENT));
        EXPECT_FALSE(dialog.IsWindowEnabled());
        // The layer reports the owner as disabled while its native button stays enabled, so wx
        // still delivers the click and the layer has to drop it; the missing "go first" after Run
        // shows that it did.
        EXPECT_TRUE(Native(dialog, kGo)->IsEnabled());
        ClickWidget(Native(dialog, kGo));
    });
    script->Do("press Enter: the owned dialog's default button", [&] { PressKey(WXK_RETURN); });
    script->Until("the owned dialog ended", [&] { return Logged(dialog, "owned closed"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
    EXPECT_EQ(ownedResult, ui::IDOK);
    EXPECT_FALSE(Logged(dialog, "go first"));
}

// CPU time of the whole process (every thread), for the no-spinning check.
std::chrono::nanoseconds ProcessCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST_F(WxModalTest, BlockingWaitSleepsInWxsLoopUntilAnotherThreadPosts) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    std::chrono::milliseconds waited{};
    std::chrono::nanoseconds cpu{};
    script->Do("wait for a message from another thread", [&] {
        const ui::WindowHandle self = dialog.GetSafeHwnd();
        const auto cpuBefore = ProcessCpuTime();
        const auto start = std::chrono::steady_clock::now();
        // The post comes 400 ms after the start, however late the thread runs: the wait lasts
        // at least that long, and a wait that spun would burn most of it.
        std::thread poster([self, start] {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(400));
            ui::PostMessage(self, WM_APP_PING, 5, 0);
        });
        // Whatever else comes meanwhile (the window's own paint) is handled and the wait goes
        // on: only the other thread's post ends it.
        while (!Logged(dialog, "ping 5")) {
            // The log is checked before each wait, so once the pump has handled the ping the loop
            // ends and doesn't sleep for a message that may never come.
            ui::WaitMessage();
            ui::PumpMessages();
        }
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        cpu = ProcessCpuTime() - cpuBefore;
        poster.join();
    });
    script->Until("the post is handled", [&] { return Logged(dialog, "ping 5"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
    // The post comes no sooner than 400 ms after the start, which leaves 100 ms of slack. A wait
    // that spun would cost close to 400 ms of CPU time, four times the limit below.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // Asleep, not spinning: a small fraction of the wall time.
    EXPECT_LT(cpu, std::chrono::milliseconds(100));
}

} // namespace
} // namespace wxtest
