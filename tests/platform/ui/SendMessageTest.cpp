/*
 * Checks how a message reaches its window: as a direct call on the owning thread, carried over
 * from another thread, or not at all when the window is gone or unknown, and also what a plain
 * pump does with keys and paints. The ping handler returns wParam + 1 and notes its thread, so the
 * result tells that it ran and pingThread tells where. Workers start in whenOpen and are joined
 * after DoModal. Their sends block until the dialog's thread serves them, so a join inside
 * whenOpen would hang.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "UiTestSupport.h"

namespace uitest {
namespace {

using namespace std::chrono_literals;

class UiSendMessageTest : public UiTest {};

TEST_F(UiSendMessageTest, OnTheOwningThreadItIsADirectCall) {
    TestDialog dlg;
    ui::LRESULT result = 0;
    dlg.whenOpen = [&](TestDialog& d) {
        result = ui::SendMessage(d.GetSafeHwnd(), WM_APP_PING, 41);
        d.EndDialog(ui::IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    // The handler's 41 + 1, handed back unchanged as the result of the send.
    EXPECT_EQ(result, 42);
    EXPECT_EQ(dlg.pingThread, std::this_thread::get_id());
}

TEST_F(UiSendMessageTest, FromAnotherThreadItReturnsAfterTheHandlerRanOnTheOwningThread) {
    TestDialog dlg;
    std::thread worker;
    std::atomic<ui::LRESULT> result{0};
    std::atomic<int> position{-1};
    dlg.whenOpen = [&](TestDialog& d) {
        const ui::WindowHandle hwnd = d.GetSafeHwnd();
        const ui::ProgressBar bar = d.m_progress;
        // The handle and the bar are captured by value, because whenOpen may return while the
        // worker still uses them.
        worker = std::thread([&, hwnd, bar] {
            result = ui::SendMessage(hwnd, WM_APP_PING, 9);
            // The progress thread's way of moving the bar.
            ui::SendMessage(bar.GetSafeHwnd(), ui::PBM_SETPOS, 57, 0);
            position = bar.GetPos();
            // Posted after the sends have returned, so the dialog stays open until the worker has
            // its results.
            ui::PostMessage(hwnd, ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED), 0);
        });
    };
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    worker.join();
    EXPECT_EQ(result, 10);
    EXPECT_EQ(position, 57);
    EXPECT_EQ(dlg.pingThread, std::this_thread::get_id());
}

TEST_F(UiSendMessageTest, ToAWindowDestroyedBeforeItWasHandledReturnsZero) {
    TestDialog dlg;
    std::thread worker;
    std::atomic<bool> returned{false};
    // Starts at -1 so that the 0 expected below can only come from the send.
    std::atomic<ui::LRESULT> result{-1};
    dlg.whenOpen = [&](TestDialog& d) {
        const ui::WindowHandle hwnd = d.GetSafeHwnd();
        auto queue = ui::MessageQueue::current();
        // The deadline has already come, so this does not sleep. A notification left from opening
        // the dialog would otherwise end the wait below before the send was queued.
        queue->signal().waitUntil(ui::Clock::now()); // drop an old notification
        worker = std::thread([&, hwnd] {
            result = ui::SendMessage(hwnd, WM_APP_PING, 1);
            returned = true;
        });
        // The send has been queued once the queue is notified; destroy before serving it.
        queue->signal().waitUntil(std::nullopt);
        // The result is set before the window goes, and DoModal still returns it.
        d.EndDialog(7);
        d.DestroyWindow();
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 0);
    // A default id stands for no thread: the ping handler did not run.
    EXPECT_EQ(dlg.pingThread, std::thread::id());
}

TEST_F(UiSendMessageTest, ToAHandleThatNeverExistedReturnsZeroAndPostFails) {
    // A handled ping of 1 would have returned 2.
    EXPECT_EQ(ui::SendMessage(ui::WindowHandle(987654321), WM_APP_PING, 1), 0);
    EXPECT_FALSE(ui::PostMessage(ui::WindowHandle(987654321), WM_APP_PING, 1));
    EXPECT_FALSE(ui::IsWindow(ui::WindowHandle()));
}

TEST_F(UiSendMessageTest, WrapperCallsFromAnotherThreadAreCarriedToTheOwningThread) {
    TestDialog dlg;
    std::thread worker;
    std::string text;
    bool enabled = true;
    dlg.whenOpen = [&](TestDialog& d) {
        const ui::WindowHandle hwnd = d.GetSafeHwnd();
        worker = std::thread([&, hwnd] {
            // A wrapper needs only the handle, so the worker builds its own and asks it for the
            // button.
            const ui::Window go = ui::Window(hwnd).GetDlgItem(kGo);
            go.SetWindowText("Disconnect");
            go.EnableWindow(false);
            text = go.GetWindowText();
            enabled = go.IsWindowEnabled();
            // Comes last, so that the calls above are served while the button still exists.
            // Closing ends the dialog as a cancel.
            ui::PostMessage(hwnd, ui::WM_CLOSE);
        });
    };
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    worker.join();
    EXPECT_EQ(text, "Disconnect");
    EXPECT_FALSE(enabled);
}

// What the application's message pump does: take each message and send it to its window,
// without the modal loop's keyboard handling.
void pumpMessages() {
    ui::Msg msg;
    while (ui::PeekMessage(msg, ui::PM_REMOVE)) {
        ui::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

TEST_F(UiSendMessageTest, KeysDeliveredByAPlainPumpAreNotTranslatedIntoCommands) {
    TestDialog dlg;
    bool stillOpen = false;
    dlg.whenOpen = [&](TestDialog& d) {
        input::PressKey(d.GetSafeHwnd(), ui::VK_ESCAPE);
        // Sent straight to the window, so this key bypasses the modal loop just as the pumped
        // Escape does; neither may reach OnOK or OnCancel.
        ui::SendMessage(d.GetSafeHwnd(), ui::WM_KEYDOWN, ui::VK_RETURN);
        pumpMessages();
        stillOpen = d.IsWindowVisible();
        d.EndDialog(5);
    };
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "cancel"), 0);
    EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "ok"), 0);
}

TEST_F(UiSendMessageTest, PaintComesOnlyWhenNothingElseIsQueuedAndOnlyOnce) {
    TestDialog dlg;
    std::vector<ui::UINT> seen;
    dlg.whenOpen = [&](TestDialog& d) {
        pumpMessages(); // the first paint of the newly shown window
        // The paint is requested before the ping is posted, yet the ping must come out first and
        // the paint once, after it.
        d.Invalidate();
        d.PostMessage(WM_APP_PING, 1);
        ui::Msg msg;
        while (ui::PeekMessage(msg, ui::PM_REMOVE)) {
            seen.push_back(msg.message);
            ui::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        }
        d.EndDialog(ui::IDOK);
    };
    dlg.DoModal();
    EXPECT_EQ(seen, (std::vector<ui::UINT>{WM_APP_PING, ui::WM_PAINT}));
}

} // namespace
} // namespace uitest
