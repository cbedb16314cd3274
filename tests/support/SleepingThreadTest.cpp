// The kernel's word on what a thread sleeps in, which the waits for "asleep" rely on.
#include "support/SleepingThread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "support/Eventually.h"

namespace {

// The kernel's thread id names the folder under /proc/self/task that SleepingIn reads; a
// std::thread::id would not do.
pid_t ThisThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

TEST(SleepingThreadTest, NamesTheCallAThreadSleepsInWithItsArguments) {
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    std::atomic<pid_t> tid{0};
    std::thread sleeper([&] {
        tid = ThisThread();
        pollfd fd{wake[0], POLLIN, 0};
        ::poll(&fd, 1, -1);
    });
    // Kept outside the lambda so that the last snapshot can still be checked once the sleeper has
    // ended.
    std::optional<test_support::SleepingCall> call;
    EXPECT_TRUE(Eventually([&] {
        call = tid != 0 ? test_support::SleepingIn(tid) : std::nullopt;
        return call && (call->number == SYS_poll || call->number == SYS_ppoll);
    }));
    // The byte makes the pipe readable and so ends a poll that has no timeout; join would wait for
    // ever without it.
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    sleeper.join();
    ::close(wake[0]);
    ::close(wake[1]);
    // Checked after join, because a failing ASSERT returns at once and destroying a joinable
    // std::thread terminates the program.
    ASSERT_TRUE(call.has_value());
    ASSERT_GE(call->arguments.size(), 3u);
    if (call->number == SYS_poll) {
        EXPECT_EQ(call->arguments[1], 1u); // one descriptor
        // The argument is held in 64 bits; the cast keeps the low 32, which are the int timeout
        // -1.
        EXPECT_EQ(static_cast<int>(call->arguments[2]), -1);
    } else {
        // The third argument of ppoll is a pointer to a timespec, so only the descriptor count can
        // be compared.
        EXPECT_EQ(call->number, SYS_ppoll);
        EXPECT_EQ(call->arguments[1], 1u);
    }
}

TEST(SleepingThreadTest, ARunningThreadIsNotAsleep) {
    EXPECT_FALSE(test_support::SleepingIn(ThisThread()).has_value());
}

TEST(SleepingThreadTest, AThreadOnAConditionVariableSleepsOnAFutex) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::atomic<pid_t> tid{0};
    std::thread waiter([&] {
        tid = ThisThread();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
    });
    EXPECT_TRUE(Eventually([&] {
        const auto call = tid != 0 ? test_support::SleepingIn(tid) : std::nullopt;
        return call && call->number == SYS_futex;
    }));
    {
        // Setting done under the mutex keeps the change from falling between the waiter's check of
        // it and its sleep, where the notification would be lost.
        const std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    waiter.join();
}

} // namespace
