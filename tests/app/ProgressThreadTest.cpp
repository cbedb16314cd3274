#include "app/ProgressThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "DialogHarness.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messaging.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;
using namespace std::chrono_literals;

namespace {

struct PositionCase {
    float progress;
    int position;
};

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.progress;
}

class AppProgressBarPositionTest : public ::testing::TestWithParam<PositionCase> {};

// The fraction is cut off and not rounded, so 999.9 gives 999, and values above the bar's range of
// 1000 stay at 1000.
TEST_P(AppProgressBarPositionTest, TruncatesAndStopsAtTheTop) {
    EXPECT_EQ(ProgressBarPosition(GetParam().progress), GetParam().position);
}

// 3.0e38 does not fit an int, and converting it first would be undefined, so the limit must apply
// to the float. -0.5 is cut to 0.
INSTANTIATE_TEST_SUITE_P(Values, AppProgressBarPositionTest,
                         ::testing::Values(PositionCase{0.0f, 0}, PositionCase{20.0f, 20},
                                           PositionCase{999.9f, 999}, PositionCase{1000.0f, 1000},
                                           PositionCase{1490.0f, 1000}, PositionCase{1980.0f, 1000},
                                           PositionCase{3.0e38f, 1000}, PositionCase{-0.5f, 0}));

class AppProgressThreadTest : public DialogHarness {
protected:
    static ui::ProgressBar Bar(const CMirrowenDlg& dlg) {
        return ui::ProgressBar(dlg.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd());
    }
};

TEST_F(AppProgressThreadTest, CopiesTheProgressIntoTheBarUntilActiveFalls) {
    RunDialog([&](CMirrowenDlg& dlg) {
        const ui::ProgressBar bar = Bar(dlg);
        // A foreign colour and position are set first, so the green bar at 0 seen below must come
        // from the thread.
        bar.SetBarColor(ui::RGB(100, 100, 100));
        bar.SetPos(700);
        g_fProgress = 0.0f;
        // Must be set before Start, as the thread runs only until this flag falls.
        g_bActive = 1;
        ProgressThread thread;
        ASSERT_NE(thread.Start(bar.GetSafeHwnd()), nullptr);
        EXPECT_TRUE(ServeUntil(
            [&] { return bar.GetBarColor() == ui::RGB(128, 239, 61) && bar.GetPos() == 0; }));

        // The half is cut off on the way, so the bar is expected at 250.
        g_fProgress = 250.5f;
        thread.Notify();
        EXPECT_TRUE(ServeUntil([&] { return bar.GetPos() == 250; }));
        g_fProgress = 1980.0f;
        thread.Notify();
        EXPECT_TRUE(ServeUntil([&] { return bar.GetPos() == 1000; }));

        // A store nobody announced still shows, a little later.
        g_fProgress = 600.0f;
        EXPECT_TRUE(ServeUntil([&] { return bar.GetPos() == 600; }, 2s));

        // The flag falls first, then Notify wakes the thread so that it sees this without delay,
        // and Join waits for its end.
        g_bActive = 0;
        thread.Notify();
        thread.Join();
        EXPECT_FALSE(thread.Joinable());
        // Ended: later values do not reach the bar.
        g_fProgress = 900.0f;
        // Serves the queue for 100 ms, so a late bar message would be handled before the position
        // is checked.
        ServeUntil([] { return false; }, 100ms);
        EXPECT_EQ(bar.GetPos(), 600);
    });
}

// An unpaced upload stores a new value many times per frame; the bar takes at most one per
// frame and still ends on the last value. The bound can only loosen on a loaded machine.
TEST_F(AppProgressThreadTest, MergesStoresIntoAtMostOneBarChangePerFrame) {
    RunDialog([&](CMirrowenDlg& dlg) {
        const ui::ProgressBar bar = Bar(dlg);
        g_fProgress = 0.0f;
        g_bActive = 1;
        ProgressThread thread;
        ASSERT_NE(thread.Start(bar.GetSafeHwnd()), nullptr);
        ASSERT_TRUE(ServeUntil([&] { return bar.GetBarColor() == ui::RGB(128, 239, 61); }));

        // Taken after the start-up colour has arrived, so that change is not counted against the
        // limit.
        const int changesBefore = recorder_.ControlChanges(bar.GetSafeHwnd());
        const auto start = std::chrono::steady_clock::now();
        float value = 20.0f;
        // Stores with the queue served in between, as the procedures do after every packet.
        while (std::chrono::steady_clock::now() - start < 250ms) {
            // Goes back to 20 after 999, so each store differs from the one before and stays below
            // the bar's top. The values are whole numbers, which makes the comparison with the bar
            // exact.
            value = value >= 999.0f ? 20.0f : value + 1.0f;
            g_fProgress = value;
            thread.Notify();
            PumpMessages();
        }
        EXPECT_TRUE(ServeUntil([&] { return bar.GetPos() == static_cast<int>(value); }));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const int changes = recorder_.ControlChanges(bar.GetSafeHwnd()) - changesBefore;
        EXPECT_GE(changes, 1);
        // Dividing two durations gives a whole number of frames, and the 2 allows for a change at
        // either edge. For instance, 250 ms with a 20 ms frame would permit 12 + 2 = 14 changes.
        EXPECT_LE(changes, elapsed / ProgressThread::kFrame + 2);

        g_bActive = 0;
        thread.Notify();
        thread.Join();
    });
}

TEST_F(AppProgressThreadTest, JoinServesAPositionTheThreadIsWaitingToDeliver) {
    RunDialog([&](CMirrowenDlg& dlg) {
        const ui::ProgressBar bar = Bar(dlg);
        g_fProgress = 0.0f;
        g_bActive = 1;
        ProgressThread thread;
        const int notified = recorder_.QueueNotifications();
        ASSERT_NE(thread.Start(bar.GetSafeHwnd()), nullptr);
        g_fProgress = 400.0f;
        thread.Notify();
        // The dialog's thread does not serve its queue now: the thread's bar message waits in it,
        // and the thread with it.
        ASSERT_TRUE(recorder_.WaitForQueueNotificationAfter(notified, 10s))
            << "the thread sent nothing to the bar";
        g_bActive = 0;
        thread.Notify();
        const auto start = std::chrono::steady_clock::now();
        thread.Join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_FALSE(thread.Joinable());
    });
}

TEST_F(AppProgressThreadTest, ANewUploadStartsAFreshThread) {
    RunDialog([&](CMirrowenDlg& dlg) {
        const ui::ProgressBar bar = Bar(dlg);
        // One object serves all three rounds, so Start must work again after each Join.
        ProgressThread thread;
        for (int round = 0; round < 3; ++round) {
            g_fProgress = 0.0f;
            g_bActive = 1;
            ASSERT_NE(thread.Start(bar.GetSafeHwnd()), nullptr);
            // Only one thread at a time.
            EXPECT_EQ(thread.Start(bar.GetSafeHwnd()), nullptr);
            // The rounds expect 100, 200 and 300, so a position left from the previous round
            // cannot satisfy the wait.
            g_fProgress = static_cast<float>(100 * (round + 1));
            thread.Notify();
            EXPECT_TRUE(ServeUntil([&] { return bar.GetPos() == 100 * (round + 1); }));
            g_bActive = 0;
            thread.Notify();
            thread.Join();
        }
    });
}

} // namespace
