/*
 * Runs message boxes, file dialogs and nested dialogs on the test back end, where a script
 * callback plays the user. A script can answer or leave the box open to be asked again, and the
 * back end keeps a record of each request and its result for the test to compare. Several tests
 * check that timers, posted messages and sends from another thread are still served while
 * something modal is open, using the dialog's log as evidence. The file dialog tests also cover
 * filter parsing and how an answer is turned into a path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "UiTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "support/TempDir.h"

namespace uitest {
namespace {

using namespace std::chrono_literals;

class UiModalTest : public UiTest {};

// Covers the two ways a dialog raises a box, MessageBox and showMessageBox; both must reach the
// back end's record in call order.
TEST_F(UiModalTest, WithoutAScriptABoxIsLoggedAndConfirmedAtOnce) {
    TestDialog dlg;
    int first = 0;
    int second = 0;
    dlg.whenOpen = [&](TestDialog& d) {
        first = d.MessageBox("Please connect to device on serial port.", "Error",
                             platform::MB_OK | platform::MB_ICONWARNING);
        second = d.showMessageBox("Firmware upload success !", "Info",
                                  platform::MB_OK | platform::MB_ICONINFORMATION);
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(first, ui::IDOK);
    EXPECT_EQ(second, ui::IDOK);
    const auto boxes = backend.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Please connect to device on serial port.");
    EXPECT_EQ(boxes[0].caption, "Error");
    // MB_OK adds no bits, so the recorded type equals the icon flag alone.
    EXPECT_EQ(boxes[0].type, platform::MB_ICONWARNING);
    EXPECT_EQ(boxes[0].result, ui::IDOK);
    EXPECT_EQ(boxes[1].caption, "Info");
    EXPECT_EQ(boxes[1].type, platform::MB_ICONINFORMATION);
    EXPECT_TRUE(boxes[0].owner);
    EXPECT_EQ(boxes[0].owner, boxes[1].owner);
}

// The script starts the worker, so the box is certainly open while the worker talks to the
// dialog's thread. The sends can complete only if the box's loop serves them.
TEST_F(UiModalTest, AnOpenBoxKeepsServingTimersPostsAndSendsFromOtherThreads) {
    TestDialog dlg;
    std::thread worker;
    std::atomic<int> barPosition{-1};
    bool ownerEnabledDuringBox = true;
    dlg.whenOpen = [&](TestDialog& d) {
        // The range has to include 640, or the position read back would be limited to the range's
        // end.
        d.m_progress.SetRange(0, 1000);
        d.SetTimer(4, 20);
        backend.setMessageBoxScript([&](const headless::MessageBoxRecord& box) {
            EXPECT_EQ(box.caption, "Timeout");
            ownerEnabledDuringBox = d.IsWindowEnabled();
            const ui::WindowHandle hwnd = d.GetSafeHwnd();
            const ui::ProgressBar bar = d.m_progress;
            // The handle and the bar are captured by value because they are locals of the script,
            // which may return before the thread has finished. barPosition belongs to the test
            // body and outlives the join.
            worker = std::thread([&, hwnd, bar] {
                bar.SetPos(640); // a cross-thread send, served by the box's loop
                barPosition = bar.GetPos();
                // Posted after both sends, so once "ping 3" is in the log the position has been
                // set and read.
                ui::PostMessage(hwnd, WM_APP_PING, 3);
            });
            // Keeps serving messages inside the script. Blocking here instead, for example in a
            // join, would leave the worker's SetPos waiting for a thread that no longer serves it.
            serveUntil([&] {
                return std::count(d.log.begin(), d.log.end(), "ping 3") == 1 &&
                       std::count(d.log.begin(), d.log.end(), "timer 4") >= 3;
            });
            return ui::IDOK;
        });
        d.MessageBox("1. Disconnect the COM port", "Timeout", platform::MB_ICONERROR);
        d.KillTimer(4);
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    // Comes before barPosition is checked, and a std::thread destroyed while still joinable would
    // terminate the program.
    worker.join();
    EXPECT_EQ(barPosition, 640);
    EXPECT_FALSE(ownerEnabledDuringBox);
    EXPECT_GE(std::count(dlg.log.begin(), dlg.log.end(), "timer 4"), 3);
}

// A script that waits leaves the box open and is asked again while the queue is served, as a
// native box's script is polled: the dialog's timer goes on meanwhile on the manual clock.
TEST_F(UiModalTest, AScriptThatWaitsIsAskedAgainWhileTheQueueIsServed) {
    backend.useManualClock();
    TestDialog dlg;
    int answer = 0;
    // Starts with a text so that the empty optional expected below must have come from
    // showFileDialog.
    std::optional<std::string> chosen = "(not asked)";
    int boxAsks = 0;
    int dialogAsks = 0;
    // Counts afresh at each call, so the scripts see the log grow while their box is open.
    const auto timers = [&] { return std::count(dlg.log.begin(), dlg.log.end(), "timer 5"); };
    dlg.whenOpen = [&](TestDialog& d) {
        d.SetTimer(5, 20);
        backend.setMessageBoxScript([&](const headless::MessageBoxRecord& box) {
            ++boxAsks;
            EXPECT_EQ(box.result, 0); // still open
            // The box closes only after the second expiry. If the queue were not served meanwhile,
            // the count would stay put and the script would go on waiting.
            return timers() >= 2 ? ui::IDCANCEL : ui::kBoxStaysOpen;
        });
        backend.setFileDialogScript([&](const headless::FileDialogRecord&) {
            ++dialogAsks;
            // The count runs on from the message box, so 4 asks for more expiries than the box
            // needed. A default-constructed action means no answer yet.
            return timers() >= 4 ? ui::FileDialogAction{ui::FileDialogAction::Kind::Cancel, {}}
                                 : ui::FileDialogAction{};
        });
        answer = d.MessageBox("1. Disconnect the COM port", "Timeout", platform::MB_ICONERROR);
        ui::FileDialogRequest request;
        request.owner = d.GetSafeHwnd();
        chosen = backend.showFileDialog(request);
        d.KillTimer(5);
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(answer, ui::IDCANCEL);
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_GT(boxAsks, 1);
    EXPECT_GT(dialogAsks, 1);
    EXPECT_GE(timers(), 4);
    // Being asked several times still makes one record, whose result is filled in by the final
    // answer.
    ASSERT_EQ(backend.messageBoxes().size(), 1u);
    EXPECT_EQ(backend.messageBoxes()[0].result, ui::IDCANCEL);
    ASSERT_EQ(backend.fileDialogs().size(), 1u);
    EXPECT_EQ(backend.fileDialogs()[0].answer, std::nullopt);
}

TEST_F(UiModalTest, ANestedDialogRunsItsOwnLoopWhileTheOuterDialogsTimersGoOn) {
    backend.useManualClock();
    ui::WinApp app;
    TestDialog dlg;
    app.m_pMainWnd = &dlg; // the about box names no parent: the main window owns it
    int aboutResult = 0;
    bool ownerDisabled = false;
    std::size_t timersDuringAbout = 0;
    dlg.onAbout = [&](TestDialog& d) {
        TestDialog about(kAboutTemplate);
        about.whenOpen = [&](TestDialog& a) {
            ownerDisabled = !d.IsWindowEnabled();
            // The timer may have expired before the about box opened, so only the difference is
            // counted.
            const auto before = std::count(d.log.begin(), d.log.end(), "timer 6");
            // On the manual clock this is exact: 1000 ms at one expiry every 100 ms gives the 10
            // expected below.
            backend.serveFor(1000ms);
            timersDuringAbout = static_cast<std::size_t>(
                std::count(d.log.begin(), d.log.end(), "timer 6") - before);
            input::PressKey(a.GetSafeHwnd(), ui::VK_ESCAPE);
        };
        // Blocks the outer dialog's handler until the about box ends; the outer timer can go on
        // only because the inner loop serves messages for both windows.
        aboutResult = about.DoModal();
    };
    dlg.whenOpen = [&](TestDialog& d) {
        ui::Menu* menu = d.GetSystemMenu(false);
        menu->AppendMenu(ui::MF_STRING, kAboutCommand, "About");
        d.SetTimer(6, 100);
        input::ChooseSystemMenuItem(d.GetSafeHwnd(), kAboutCommand);
        // Still open after the about box: the Escape went to the about box only.
        d.PostMessage(WM_APP_PING, 8);
        d.PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED));
    };
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    // dlg is declared after app and so is destroyed first; clearing the pointer keeps app from
    // holding the address of a dead dialog.
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(aboutResult, ui::IDCANCEL);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(timersDuringAbout, 10u);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "ping 8"), 1);
}

TEST_F(UiModalTest, TheAppMessageBoxIsCaptionedWithTheAppNameAndOwnedByTheMainWindow) {
    ui::WinApp app;
    TestDialog dlg;
    app.m_pMainWnd = &dlg;
    dlg.whenOpen = [](TestDialog& d) {
        // Only the text is passed. Caption, warning icon and owner are supplied by the call, the
        // last from m_pMainWnd, which is why it is set before the dialog opens.
        platform::ShowAppMessageBox("Please check that the USB cable and COM Port.");
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    app.m_pMainWnd = nullptr;
    const auto boxes = backend.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "tolvane");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_TRUE(boxes[0].owner);
    EXPECT_EQ(ui::AfxGetApp(), &app);
}

TEST_F(UiModalTest, ABoxWithoutAnyWindowHasNoOwner) {
    // With no owner handle and no script the box is still confirmed with IDOK and recorded.
    EXPECT_EQ(ui::MessageBox(ui::WindowHandle(), "text", "caption", platform::MB_OK), ui::IDOK);
    ASSERT_EQ(backend.messageBoxes().size(), 1u);
    EXPECT_FALSE(backend.messageBoxes()[0].owner);
}

// The expected filters are in the order of the text, each a label and its pattern.
struct FilterCase {
    const char* filter;
    std::vector<ui::FileFilter> expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << '"' << c.filter << '"';
}

class UiFileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(UiFileFilterTest, ParsesPairsUpToTheDoubleBar) {
    EXPECT_EQ(ui::ParseFileFilter(GetParam().filter), GetParam().expected);
}

// "A|*.a||B|*.b||" stops at the first double bar, so B is dropped. "Only|*.x" shows that a
// complete pair counts without the closing bars, and "Dangling|" that a label without a pattern
// yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Filters, UiFileFilterTest,
    ::testing::Values(FilterCase{"Image Files (*.img)|*.img|All Files (*.*)|*.*||",
                                 {{"Image Files (*.img)", "*.img"}, {"All Files (*.*)", "*.*"}}},
                      FilterCase{"", {}}, FilterCase{"Only|*.x", {{"Only", "*.x"}}},
                      FilterCase{"Dangling|", {}}, FilterCase{"A|*.a||B|*.b||", {{"A", "*.a"}}}));

class UiFileDialogTest : public UiTest {
protected:
    // The base fixture is set up first and torn down last. A failed assertion here makes
    // GoogleTest skip the test body, so the tests can rely on dir.
    void SetUp() override {
        UiTest::SetUp();
        temp = std::make_unique<TempDir>("tolvane-ui-test");
        ASSERT_TRUE(temp->ok());
        dir = temp->path();
        // The temporary stream is closed at the end of the statement, so the file is on disk
        // before a test looks for it.
        std::ofstream(dir / "firmware.img") << "x";
    }
    void TearDown() override {
        temp.reset();
        UiTest::TearDown();
    }

    // Returned by value straight into the caller's variable, so the dialog type need not be
    // copyable.
    ui::FileDialog imageDialog() {
        return ui::FileDialog(true, "img", "*.img", ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY,
                              "Image Files (*.img)|*.img|All Files (*.*)|*.*||");
    }

    std::unique_ptr<TempDir> temp;
    std::filesystem::path dir;
};

TEST_F(UiFileDialogTest, TheScriptSeesTheRequestAndItsAnswerBecomesThePath) {
    headless::FileDialogRecord seen;
    backend.setFileDialogScript([&](const headless::FileDialogRecord& request) {
        // Copied, because the record is only a reference parameter of the script and is examined
        // after DoModal.
        seen = request;
        return ui::FileDialogAction{ui::FileDialogAction::Kind::Choose,
                                    (dir / "firmware.img").string()};
    });
    ui::FileDialog dialog = imageDialog();
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.GetPathName(), (dir / "firmware.img").string());
    EXPECT_TRUE(seen.open);
    EXPECT_EQ(seen.defaultExtension, "img");
    EXPECT_EQ(seen.initialFileName, "*.img");
    EXPECT_EQ(seen.flags, ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY);
    // Filter indexes count from 1, so this is the "*.img" filter.
    EXPECT_EQ(seen.filterIndex, 1);
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[0].pattern, "*.img");
    ASSERT_EQ(backend.fileDialogs().size(), 1u);
    EXPECT_EQ(backend.fileDialogs()[0].answer, (dir / "firmware.img").string());
}

struct AnswerCase {
    const char* answer; // relative to the test directory; null: cancelled
    int expected;
    const char* path; // relative to the test directory
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << (c.answer != nullptr ? c.answer : "(cancel)");
}

// The file fixture is not parameterised itself, so WithParamInterface adds the parameter and the
// temporary directory is still set up for each case.
class UiFileDialogAnswerTest : public UiFileDialogTest,
                               public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UiFileDialogAnswerTest, AnswersThatDoNotNameAnExistingFileAreCancels) {
    const AnswerCase c = GetParam();
    backend.setFileDialogScript([&](const headless::FileDialogRecord&) {
        return c.answer != nullptr ? ui::FileDialogAction{ui::FileDialogAction::Kind::Choose,
                                                          (dir / c.answer).string()}
                                   : ui::FileDialogAction{ui::FileDialogAction::Kind::Cancel, {}};
    });
    ui::FileDialog dialog = imageDialog();
    EXPECT_EQ(dialog.DoModal(), c.expected);
    // An empty path is compared as an empty string, since dir / "" would give the directory with a
    // trailing separator.
    EXPECT_EQ(dialog.GetPathName(), c.path[0] != '\0' ? (dir / c.path).string() : "");
}

// "firmware" has no extension, so the default "img" is added before the file is looked up.
// "./sub/../firmware.img" comes back in its shortest form, although the fixture creates no sub
// directory. "." exists but is a directory, so it counts as a cancel, as does the missing file.
INSTANTIATE_TEST_SUITE_P(Answers, UiFileDialogAnswerTest,
                         ::testing::Values(AnswerCase{nullptr, ui::IDCANCEL, ""},
                                           AnswerCase{"missing.img", ui::IDCANCEL, ""},
                                           AnswerCase{"firmware", ui::IDOK, "firmware.img"},
                                           AnswerCase{"./sub/../firmware.img", ui::IDOK,
                                                      "firmware.img"},
                                           AnswerCase{".", ui::IDCANCEL, ""}));

TEST_F(UiFileDialogTest, WithoutAScriptTheDialogIsCancelled) {
    // Unlike a message box, which is confirmed when no script is set, a file dialog has no
    // sensible path to return, and so it ends as cancelled with an empty path.
    ui::FileDialog dialog = imageDialog();
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "");
}

} // namespace
} // namespace uitest
