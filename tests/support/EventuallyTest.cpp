/*
 * Tests Eventually with both kinds of wait between looks: the periodic sleep and the FileChanges
 * watch. Time is checked only in the direction a slow machine cannot break: a wait that gives up
 * must last at least its limit, and a wait that is woken must end before a far one.
 */
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/FileChanges.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

TEST(EventuallyTest, HoldsOnceAnotherThreadBringsTheConditionAbout) {
    std::atomic<bool> done = false;
    std::thread other([&] { done = true; });
    EXPECT_TRUE(Eventually([&] { return done.load(); }, 30s));
    other.join();
}

TEST(EventuallyTest, GivesUpAtTheLimit) {
    int looks = 0;
    const auto start = std::chrono::steady_clock::now();
    // The count goes up from 0, so it is never below 0 and the condition cannot hold.
    EXPECT_FALSE(Eventually([&] { return ++looks < 0; }, 20ms, test_support::Every(5ms)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_GE(looks, 2) << "looked at once before the wait and once more at the limit";
}

TEST(EventuallyTest, FileChangesWakeTheWaitWhenAFileIsWritten) {
    const TempDir dir("tolvane-eventually");
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path file = dir.path() / "log";
    test_support::FileChanges changes(dir.path());
    // A write between a look and the wait is not missed: the watch holds it.
    std::ofstream(file) << "line\n";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // This takes the events queued so far, so the wait below blocks for the writer's change unless
    // that has already come.
    changes(deadline);
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    // And a write from another thread while the wait blocks ends it too.
    std::thread writer([&] { std::ofstream(file, std::ios::app) << "more\n"; });
    // "line\n" and "more\n" are 5 bytes each, so 10 means both writes are in the file.
    EXPECT_TRUE(Eventually([&] { return TempDir::Read(file).size() == 10; }, 30s, changes));
    writer.join();
}

TEST(EventuallyTest, FileChangesWithoutAChangeReturnAtTheDeadline) {
    const TempDir dir("tolvane-eventually");
    ASSERT_TRUE(dir.ok());
    test_support::FileChanges changes(dir.path());
    const auto deadline = std::chrono::steady_clock::now() + 30ms;
    changes(deadline);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

} // namespace
