/*
 * Keeps a slow reader from holding up the code that prints. put() writes directly when it can and
 * otherwise queues the text for a worker thread, which writes it piece by piece. The mutex guards
 * the queue and the flags shared by both sides, and one condition variable announces every kind of
 * change. Once the output has ended, by an error or a cut, later text is dropped and lost() tells
 * the reason, if there is one.
 */
#include "cli/terminal/QueuedOutput.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace cli {

QueuedOutput::~QueuedOutput() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Cutting also cancels a write under way, which could otherwise keep the join below
        // waiting.
        if (!queued_.empty() || writing_) {
            cutLocked("the program ended before its reader took it");
        }
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void QueuedOutput::start(Write write, Cancel cancel, WriteNow writeNow) {
    write_ = std::move(write);
    cancel_ = std::move(cancel);
    writeNow_ = std::move(writeNow);
    thread_ = std::thread([this] { run(); });
}

void QueuedOutput::put(std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        // Direct writing is tried only with nothing queued or being written, or the new text would
        // overtake the older. It may take a part: if 60 of 100 bytes go out, the other 40 are
        // queued.
        if (writeNow_ && queued_.empty() && !writing_) {
            std::size_t written = 0;
            if (const int error = writeNow_(text, written); error != 0) {
                failedLocked(error);
                return;
            }
            text.remove_prefix(written);
            if (text.empty()) {
                return;
            }
        }
        if (queued_.size() + text.size() > kBound) {
            cutLocked("its reader fell more than 4 MiB behind; the rest was dropped");
            return;
        }
        queued_.append(text);
    }
    changed_.notify_all();
}

void QueuedOutput::drain() {
    std::unique_lock lock(mutex_);
    // A cut write returns at once: once none is under way, nothing touches what it wrote through.
    const auto done = [this] { return (ended_ || queued_.empty()) && !writing_; };
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::uint64_t seen = 0;
    while (!done()) {
        // Before giveUp() the wait has no time limit; after an end, all that remains is for the
        // current write to return.
        if (!givenUp_ || ended_) {
            changed_.wait(lock);
            continue;
        }
        // After a stop: patience for a reader that still takes bytes, none for one that does not.
        if (!deadline || written_ != seen) {
            seen = written_;
            deadline = std::chrono::steady_clock::now() + kPatience;
        }
        if (changed_.wait_until(lock, *deadline) == std::cv_status::timeout && !done() &&
            written_ == seen) {
            cutLocked("its reader took nothing more after the stop; the rest was dropped");
        }
    }
}

void QueuedOutput::giveUp() {
    {
        std::lock_guard lock(mutex_);
        if (givenUp_) {
            return;
        }
        givenUp_ = true;
    }
    changed_.notify_all();
}

std::string QueuedOutput::lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

void QueuedOutput::cutLocked(const char* why) {
    // The first reason is kept; a later cut still clears the queue and cancels the write.
    if (!ended_) {
        ended_ = true;
        lost_ = why;
    }
    queued_.clear();
    if (writing_ && cancel_) {
        cancel_();
    }
}

void QueuedOutput::failedLocked(int error) {
    ended_ = true;
    queued_.clear();
    // EPIPE: the reader's choice to read no more; nothing is lost.
    if (error != EPIPE && lost_.empty()) {
        lost_ = std::strerror(error);
    }
}

void QueuedOutput::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // After an end the thread sleeps on until the destructor sets stopping_.
        changed_.wait(lock, [this] { return stopping_ || (!queued_.empty() && !ended_); });
        if (queued_.empty() || ended_) {
            return;
        }
        // A piece at a time, so that a drain sees a slow reader still taking bytes.
        const std::string text = queued_.substr(0, kPiece);
        // The piece leaves the queue before the lock is released, so put() can append and a cut
        // can clear the queue while write_ works on its own copy.
        queued_.erase(0, text.size());
        writing_ = true;
        lock.unlock();
        const int error = write_(text);
        lock.lock();
        writing_ = false;
        ++written_;
        // ECANCELED is the outcome of a cut, which has already recorded its reason.
        if (error != 0 && error != ECANCELED) {
            failedLocked(error);
        }
        changed_.notify_all();
    }
}

} // namespace cli
