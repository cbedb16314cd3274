// The stop of an upload job as the pauses of a line sequence see it: a pause lasts its time
// unless a stop comes, from any thread, and then ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/UploadJob.h"

namespace {

using namespace std::chrono_literals;

TEST(UploadJobStopTest, APauseWithNoStopTakesItsTime) {
    const UploadJobStop stop;
    EXPECT_TRUE(stop.Pause(1ms));
}

TEST(UploadJobStopTest, APauseAfterAStopEndsAtOnce) {
    UploadJobStop stop;
    stop.Request();
    EXPECT_FALSE(stop.Pause(1h));
}

// Were the waiting pause not woken, this test would wait an hour (the suite's time limit ends
// it first): the pause must end when the other thread's request comes.
TEST(UploadJobStopTest, AStopFromAnotherThreadEndsAPauseInProgress) {
    UploadJobStop stop;
    std::thread stopper([&stop] { stop.Request(); });
    EXPECT_FALSE(stop.Pause(1h));
    stopper.join();
    EXPECT_TRUE(stop.Requested());
}

} // namespace
