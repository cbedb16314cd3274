#include "cli/terminal/QueuedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace cli {
namespace {

// A reader behind the queue: takes what it is given, fails with a chosen error, or holds every
// write until the queue cancels it.
class FakeReader {
public:
    int write(std::string_view text) {
        std::unique_lock lock(mutex_);
        ++writes_;
        changed_.notify_all();
        if (hold_) {
            changed_.wait(lock, [this] { return cancelled_; });
            return ECANCELED;
        }
        if (error_ != 0) {
            return error_;
        }
        taken_.append(text);
        return 0;
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    void waitForWrites(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writes_ >= count; });
    }
    void start(QueuedOutput& output) {
        output.start([this](std::string_view text) { return write(text); }, [this] { cancel(); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string taken_;
    int writes_ = 0;
    int error_ = 0;
    bool hold_ = false;
    bool cancelled_ = false;
};

TEST(QueuedOutputTest, WritesEverythingInOrder) {
    FakeReader reader;
    std::string expected;
    {
        QueuedOutput output;
        output.put("queued before the start\n");
        reader.start(output);
        for (int i = 0; i < 1000; ++i) {
            const std::string line = "line " + std::to_string(i) + "\n";
            expected += line;
            output.put(line);
        }
        output.drain();
        EXPECT_EQ(output.lost(), "");
    }
    EXPECT_EQ(reader.taken_, "queued before the start\n" + expected);
}

// What the reader takes at once is written by put() itself; the rest follows in order through
// the thread, and nothing is written at once while anything waits in the queue.
TEST(QueuedOutputTest, WritesAtOnceWhatTheReaderTakesAndQueuesTheRest) {
    FakeReader reader;
    std::string now;
    std::size_t room = 3;
    QueuedOutput output;
    output.start([&reader](std::string_view text) { return reader.write(text); },
                 [&reader] { reader.cancel(); },
                 [&](std::string_view text, std::size_t& written) {
                     written = std::min(room, text.size());
                     room -= written;
                     now.append(text.substr(0, written));
                     return 0;
                 });
    output.put("ab");
    output.put("cdef");
    output.put("gh");
    output.drain();
    room = 10;
    output.put("ij");
    output.drain();
    EXPECT_EQ(now, "abcij");
    EXPECT_EQ(reader.taken_, "defgh");
    EXPECT_EQ(output.lost(), "");
}

// EPIPE: the reader closed its end, by choice. Anything else loses the output, and says why.
TEST(QueuedOutputTest, AFailedWriteEndsTheOutputAndOnlyAnErrorIsALoss) {
    for (const int error : {EPIPE, ENOSPC, EIO, EFBIG}) {
        FakeReader reader;
        reader.error_ = error;
        QueuedOutput output;
        reader.start(output);
        output.put("first\n");
        output.drain();
        output.put("second\n");
        output.drain();
        EXPECT_EQ(reader.writes_, 1) << error;
        EXPECT_EQ(output.lost(), error == EPIPE ? "" : std::strerror(error)) << error;
    }
}

// A reader that takes nothing: the queue fills to its bound and drops the rest, and a drain
// after a stop cuts the write under way instead of waiting for ever.
TEST(QueuedOutputTest, AStoppedReaderNeitherBlocksPutNorADrainAfterAStop) {
    FakeReader reader;
    reader.hold_ = true;
    QueuedOutput output;
    reader.start(output);
    output.put("held\n");
    reader.waitForWrites(1);
    const std::string block(64 * 1024, 'x');
    for (std::size_t put = 0; put <= QueuedOutput::kBound; put += block.size()) {
        output.put(block);
    }
    EXPECT_EQ(output.lost(), "its reader fell more than 4 MiB behind; the rest was dropped");
    output.giveUp();
    output.drain();
    EXPECT_TRUE(reader.cancelled_);
    EXPECT_EQ(reader.taken_, "");
}

TEST(QueuedOutputTest, ADrainAfterAStopCutsWhatTheReaderDoesNotTake) {
    FakeReader reader;
    reader.hold_ = true;
    QueuedOutput output;
    reader.start(output);
    output.put("held\n");
    reader.waitForWrites(1);
    output.put("waiting\n");
    output.giveUp();
    output.drain();
    EXPECT_TRUE(reader.cancelled_);
    EXPECT_EQ(output.lost(), "its reader took nothing more after the stop; the rest was dropped");
}

} // namespace
} // namespace cli
