/*
 * Exercises the message queue directly, mostly without a window: posting and peeking, blocking
 * waits and their wake-ups, timers, and a call from another thread that is not served. The tests
 * make their own queue except the last, which takes the one that current() gives its owner thread.
 * Consumers peek first and wait only when nothing was found, so a wait that ends without a message
 * does no harm. The tests that count timer expiries run on the back end's manual clock, while the
 * waits use real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/WindowState.h"

namespace uitest {
namespace {

using namespace std::chrono_literals;

class UiMessageQueueTest : public UiTest {};

TEST_F(UiMessageQueueTest, PostedMessagesComeOutInOrderAndPeekWithoutRemoveKeepsThem) {
    auto queue = std::make_shared<ui::MessageQueue>();
    const ui::WindowHandle w(12345);
    for (ui::WPARAM i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue->post(ui::Msg{w, WM_APP_PING, i, 0}));
    }
    ui::Msg msg;
    ASSERT_TRUE(queue->peek(msg, false));
    // This peek left the message in place, so the loop below starts again at wParam 0.
    EXPECT_EQ(msg.wParam, 0u);
    for (ui::WPARAM i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue->peek(msg, true));
        EXPECT_EQ(msg, (ui::Msg{w, WM_APP_PING, i, 0}));
    }
    EXPECT_FALSE(queue->peek(msg, true));
}

TEST_F(UiMessageQueueTest, PostsFromOtherThreadsAllArriveInEachThreadsOrder) {
    auto queue = std::make_shared<ui::MessageQueue>();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                queue->post(ui::Msg{ui::WindowHandle(static_cast<std::uint64_t>(t + 1)),
                                    WM_APP_PING, static_cast<ui::WPARAM>(i), 0});
            }
        });
    }
    // Next wParam expected from each poster, keyed by its handle value t + 1; a new key starts at
    // 0. Only the order within one thread is checked, because the four threads may interleave
    // freely.
    std::map<std::uint64_t, int> next;
    int received = 0;
    while (received < kThreads * kPerThread) {
        ui::Msg msg;
        if (!queue->peek(msg, true)) {
            queue->wait(ui::Clock::now() + 10s);
            continue;
        }
        EXPECT_EQ(msg.wParam, static_cast<ui::WPARAM>(next[msg.hwnd.value()]++));
        ++received;
    }
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(received, kThreads * kPerThread);
}

TEST_F(UiMessageQueueTest, WakeBeforeWaitIsNotLost) {
    auto queue = std::make_shared<ui::MessageQueue>();
    std::thread waker([&] { queue->wake(); });
    // Joining first makes sure that the wake comes before the wait, so the wait can end early only
    // if the queue remembers it.
    waker.join();
    const auto start = ui::Clock::now();
    queue->wait(start + 30s);
    // A lost wake would sleep until the 30 s deadline and fail here, while the 10 s bound leaves
    // room for a slow machine.
    EXPECT_LT(ui::Clock::now() - start, 10s);
}

TEST_F(UiMessageQueueTest, WaitSleepsUntilAnotherThreadPosts) {
    auto queue = std::make_shared<ui::MessageQueue>();
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        // Set before the post, so whoever has received the message must also see true.
        posted = true;
        queue->post(ui::Msg{ui::WindowHandle(1), WM_APP_PING, 7, 0});
    });
    ui::Msg msg;
    while (!queue->peek(msg, true)) {
        queue->wait();
    }
    EXPECT_TRUE(posted);
    EXPECT_EQ(msg.wParam, 7u);
    poster.join();
}

TEST_F(UiMessageQueueTest, TimerPostsOneMessagePerExpiryAndNoneAfterKill) {
    backend.useManualClock();
    auto queue = std::make_shared<ui::MessageQueue>();
    const ui::WindowHandle w(99);
    queue->setTimer(w, 2, 3000);
    ui::Msg msg;

    // The period is 3000 ms: nothing is due at 2999, and the next millisecond brings the first
    // expiry.
    backend.advanceClock(2999ms);
    EXPECT_FALSE(queue->peek(msg, true));
    backend.advanceClock(1ms);
    ASSERT_TRUE(queue->peek(msg, true));
    EXPECT_EQ(msg, (ui::Msg{w, ui::WM_TIMER, 2, 0}));
    EXPECT_FALSE(queue->peek(msg, true));

    // A thread that was busy for several periods gets one message, not a pile.
    backend.advanceClock(9500ms);
    // The clock went from 3000 to 12500, past the expiries at 6000, 9000 and 12000, which come out
    // as one message.
    ASSERT_TRUE(queue->peek(msg, true));
    EXPECT_EQ(msg.message, ui::WM_TIMER);
    EXPECT_FALSE(queue->peek(msg, true));

    // Killed with an expiry already queued: the queued message goes too.
    backend.advanceClock(3000ms);
    // Peeking without removal shows that the timer message is there and leaves it for the kill to
    // take away.
    ASSERT_TRUE(queue->peek(msg, false));
    EXPECT_TRUE(queue->killTimer(w, 2));
    EXPECT_FALSE(queue->peek(msg, true));
    // Ten more periods bring nothing, so the timer itself has stopped too, and a second kill finds
    // nothing to stop.
    backend.advanceClock(30000ms);
    EXPECT_FALSE(queue->peek(msg, true));
    EXPECT_FALSE(queue->killTimer(w, 2));
}

TEST_F(UiMessageQueueTest, KillingOneTimerLeavesTheOthers) {
    backend.useManualClock();
    auto queue = std::make_shared<ui::MessageQueue>();
    queue->setTimer(ui::WindowHandle(1), 2, 100);
    queue->setTimer(ui::WindowHandle(1), 3, 100);
    backend.advanceClock(100ms);
    // Both timers of this window are due by now, so only the id tells the message that must go
    // from the one that must stay.
    queue->killTimer(ui::WindowHandle(1), 2);
    ui::Msg msg;
    ASSERT_TRUE(queue->peek(msg, true));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(queue->peek(msg, true));
}

TEST_F(UiMessageQueueTest, WaitReturnsWhenTheNextTimerIsDue) {
    auto queue = std::make_shared<ui::MessageQueue>();
    queue->setTimer(ui::WindowHandle(5), 1, 30);
    ui::Msg msg;
    // Nobody posts and the wait has no deadline, so it is the 30 ms timer that has to end it.
    while (!queue->peek(msg, true)) {
        queue->wait();
    }
    EXPECT_EQ(msg.message, ui::WM_TIMER);
}

// A sender blocked on a queue whose thread ends gets 0 instead of waiting forever.
TEST_F(UiMessageQueueTest, PendingCrossThreadCallReturnsZeroWhenTheQueueShutsDown) {
    // Written by the owner thread and read by the others only after ready is true; that flag
    // orders the accesses.
    std::shared_ptr<ui::MessageQueue> queue;
    std::atomic<bool> ran{false};
    std::atomic<bool> ready{false};
    auto state = std::make_shared<ui::WindowState>();
    state->handle = ui::WindowHandle(424242);
    std::thread owner([&] {
        queue = ui::MessageQueue::current();
        state->queue = queue;
        queue->addWindow(state);
        ready = true;
        // Returns once the call has been queued (its notification), and the thread ends
        // without ever serving it.
        queue->signal().waitUntil(std::nullopt);
    });
    while (!ready) {
        std::this_thread::yield();
    }
    std::thread sender([&] {
        const ui::LRESULT result = queue->callForWindow(state->handle, [&]() -> ui::LRESULT {
            ran = true;
            return 5;
        });
        EXPECT_EQ(result, 0);
    });
    // The queued call's notification ends the owner's wait. Its thread then ends, which shuts the
    // queue down and releases the sender with 0, so the owner is joined first.
    owner.join();
    sender.join();
    EXPECT_FALSE(ran);
    state->queue.reset();
}

} // namespace
} // namespace uitest
