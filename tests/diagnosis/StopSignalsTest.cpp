// The stop signals of a command: the first one stops it once, later ones only wait, and what
// came after the watch ended still counts for the exit status.
#include "diagnosis/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// StopSignals leaves the stop signals blocked in this thread, as a command that ends wants them;
// a test drains what it left pending so that the next one starts clean.
class StopSignalsTest : public ::testing::Test {
protected:
    void TearDown() override {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&set, signal);
        }
        const timespec now{0, 0};
        while (::sigtimedwait(&set, nullptr, &now) > 0) {
        }
    }

    // Counts the calls of onStop, from whichever thread makes them, and lets the test wait for
    // the first.
    struct Calls {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        std::thread::id thread;

        void operator()() {
            const std::lock_guard lock(mutex);
            ++count;
            thread = std::this_thread::get_id();
            changed.notify_all();
        }
        bool waitForFirst() {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, 10s, [this] { return count > 0; });
        }
    };
};

TEST_F(StopSignalsTest, TheFirstSignalStopsOnceAndNamesTheStop) {
    Calls calls;
    cli::StopSignals signals([&calls] { calls(); });
    ASSERT_EQ(signals.error(), 0);
    EXPECT_EQ(signals.received(), 0);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(calls.waitForFirst());
    EXPECT_NE(calls.thread, std::this_thread::get_id());
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    // The second is taken, not acted on, when the watch is finished.
    signals.finish();
    EXPECT_EQ(signals.received(), SIGTERM);
    const std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(StopSignalsTest, ASignalPendingAtTheStartStopsBeforeAnythingElse) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &set, nullptr), 0);
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    Calls calls;
    const cli::StopSignals signals([&calls] { calls(); });
    // Called in the constructor, on this thread.
    const std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.thread, std::this_thread::get_id());
    EXPECT_EQ(signals.received(), SIGHUP);
}

TEST_F(StopSignalsTest, ASignalAfterTheWatchEndedCountsButStopsNothing) {
    Calls calls;
    cli::StopSignals signals([&calls] { calls(); });
    ASSERT_EQ(signals.error(), 0);
    signals.finish();
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    // Blocked, the signal neither ends the process nor runs onStop; the next finish() takes it.
    signals.finish();
    EXPECT_EQ(signals.received(), SIGINT);
    const std::lock_guard lock(calls.mutex);
    EXPECT_EQ(calls.count, 0);
}

TEST(StopSignalsNames, NameAndExitStatusOfEachStop) {
    EXPECT_STREQ(cli::StopSignals::name(SIGINT), "SIGINT");
    EXPECT_STREQ(cli::StopSignals::name(SIGTERM), "SIGTERM");
    EXPECT_STREQ(cli::StopSignals::name(SIGHUP), "SIGHUP");
    EXPECT_STREQ(cli::StopSignals::name(SIGUSR1), "a signal");
    EXPECT_EQ(cli::StopSignals::exitStatusFor(SIGINT), 130);
    EXPECT_EQ(cli::StopSignals::exitStatusFor(SIGTERM), 143);
    EXPECT_EQ(cli::StopSignals::exitStatusFor(SIGHUP), 129);
}

} // namespace
