#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace cli {

// One output of a running upload (standard output, the trace file) written by a thread of its
// own from a bounded queue, so that a reader that is slow or stops never holds up a packet.
// The bytes go out whole and in order, or the output is lost and says why: a write failed, the
// reader fell kBound bytes behind (what comes after is dropped), or it took nothing for
// kPatience after a stop (the rest is cut). A
// reader that closes its end (EPIPE: `| head`) chose to read no more: the rest is dropped
// without counting as lost.
class QueuedOutput {
public:
    using Write = std::function<int(std::string_view)>; // 0 or an errno value
    using Cancel = std::function<void()>;               // a waiting write returns ECANCELED
    // What goes out without waiting, counted in its second argument; 0 or an errno value.
    using WriteNow = std::function<int(std::string_view, std::size_t&)>;

    static constexpr std::size_t kBound = std::size_t{4} << 20;
    // After a stop (giveUp), how long a drain waits for a reader that takes nothing before the
    // rest is cut.
    static constexpr std::chrono::seconds kPatience{1};
    // The most one write hands the reader.
    static constexpr std::size_t kPiece = std::size_t{64} << 10;

    QueuedOutput() = default;
    // Cuts what is left (see drain) and joins the thread.
    ~QueuedOutput();
    QueuedOutput(const QueuedOutput&) = delete;
    QueuedOutput& operator=(const QueuedOutput&) = delete;

    // Starts the writing thread; put() before it only queues. With writeNow, put() writes what
    // the reader takes at once itself while nothing is queued, so the output keeps its place
    // among what the program writes elsewhere.
    void start(Write write, Cancel cancel, WriteNow writeNow = {});
    // Writes or queues text; never waits for the reader.
    void put(std::string_view text);
    // Waits until everything put so far is written or the output has ended; after giveUp(),
    // only while the reader keeps taking pieces: kPatience without one, and the rest is cut.
    void drain();
    // From any thread (the stop signals' watcher): drains stop waiting for a reader that takes
    // nothing (see drain).
    void giveUp();
    // Why output was lost, e.g. "No space left on device"; empty when none was.
    std::string lost() const;

private:
    void run();
    void cutLocked(const char* why);
    // The output ends after a write that failed with error.
    void failedLocked(int error);

    Write write_;
    Cancel cancel_;
    WriteNow writeNow_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string queued_;
    bool writing_ = false;  // the thread holds bytes taken from queued_
    bool ended_ = false;    // nothing more goes out (failed, closed by the reader, or cut)
    bool stopping_ = false; // the thread is to end
    bool givenUp_ = false;
    std::uint64_t written_ = 0; // pieces written so far
    std::string lost_;
    std::thread thread_;
};

} // namespace cli
