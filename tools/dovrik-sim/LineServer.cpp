#include "dovrik-sim/LineServer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

#include "dovrik-sim/DeviceMemory.h"
#include "dovrik-sim/DeviceProtocol.h"
#include "dovrik-sim/EventLog.h"
#include "dovrik-sim/HostWatch.h"
#include "dovrik-sim/Pty.h"

namespace sim {

namespace {

template <typename... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

std::string errorLine(const char* op, int err) {
    return std::string("error op=") + op + " errno=" + std::to_string(err) +
           " text=" + std::strerror(err);
}

void earliest(std::optional<LinePacer::Clock::time_point>& deadline,
              LinePacer::Clock::time_point t) {
    if (!deadline || t < *deadline)
        deadline = t;
}

} // namespace

LineServer::LineServer(Pty& pty, DeviceProtocol& protocol, DeviceMemory& memory, EventLog& log,
                       ServeOptions options, HostWatch* hosts)
    : pty_(pty), protocol_(protocol), memory_(memory), log_(log), options_(std::move(options)),
      hosts_(hosts), rxPace_(options_.paceBaud), txPace_(options_.paceBaud), buffer_(kReadChunk) {}

LineServer::End LineServer::run(int signalFd) {
    for (;;) {
        if (!logCloseOnceCarried())
            return End::Error;
        const Clock::time_point now = Clock::now();
        if (const std::optional<End> end = sendStep(now))
            return *end;
        Wait wait = nextWait(now);
        if (dropSilentUpload(now, wait))
            continue;
        if (const std::optional<End> end = waitAndServe(signalFd, wait, now))
            return *end;
    }
}

bool LineServer::logCloseOnceCarried() {
    // A UART's close waits until the line has carried what the host wrote, so the device
    // sees the host's last bytes before it goes. A paced line may still hold some here.
    if (closeLine_.empty() || (!stopReading_ && pendingInput() != 0))
        return true;
    // The count misses bytes the host wrote just before it closed that the kernel has
    // not yet handed to the master; a read hands them over, so only a read that finds
    // nothing proves the line empty.
    if (!stopReading_ && !receive(Clock::now()))
        return false;
    if (stopReading_ || readDry_)
        logClose();
    return true;
}

std::optional<LineServer::End> LineServer::sendStep(Clock::time_point now) {
    // Before anything queued goes out, so the host writes nothing more until it is all out.
    if (!gateHost())
        return End::Error;
    const Flow flow = sendDue(now);
    if (flow == Flow::HangupDue)
        return End::Hangup;
    if (flow == Flow::Failed)
        return End::Error;
    writeBlocked_ = flow == Flow::Blocked;
    if (finishing_ && outgoing_.empty())
        return End::UploadDone;
    if (!gateHost())
        return End::Error;
    return std::nullopt;
}

LineServer::Wait LineServer::nextWait(Clock::time_point now) const {
    Wait wait;
    if (!stopReading_) {
        if (rxPace_.allowance(now, 1) > 0) {
            wait.masterEvents |= POLLIN;
        } else {
            earliest(wait.deadline, rxPace_.readyAt());
        }
    }
    if (!outgoing_.empty()) {
        const Outgoing& head = outgoing_.front();
        if (now < head.due) {
            earliest(wait.deadline, head.due);
        } else if (writeBlocked_) {
            wait.masterEvents |= POLLOUT;
        } else {
            earliest(wait.deadline, txPace_.readyAt());
        }
    }
    return wait;
}

bool LineServer::dropSilentUpload(Clock::time_point now, Wait& wait) {
    if (options_.idleResetMs == 0 || !protocol_.midUpload())
        return false;
    const Clock::time_point resetAt =
        lastReceived_ + std::chrono::milliseconds(options_.idleResetMs);
    if (now < resetAt) {
        earliest(wait.deadline, resetAt);
        return false;
    }
    // Bytes still waiting to be taken (the emulator was held up) are no silence; taking
    // them moves the reset on.
    if (pendingInput() != 0)
        return false;
    std::vector<DeviceAction> actions;
    protocol_.dropPartial(actions);
    act(actions, now);
    return true;
}

std::optional<LineServer::End> LineServer::waitAndServe(int signalFd, const Wait& wait,
                                                        Clock::time_point now) {
    std::array<pollfd, 3> fds{{{signalFd, POLLIN, 0},
                               {pty_.master(), wait.masterEvents, 0},
                               {hosts_ != nullptr ? hosts_->fd() : -1, POLLIN, 0}}};
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (wait.deadline) {
        const auto left = std::max(Clock::duration::zero(), *wait.deadline - now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeoutPtr = &timeout;
    }
    if (::ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) < 0) {
        if (errno == EINTR)
            return std::nullopt;
        log_.write(errorLine("poll", errno));
        return End::Error;
    }
    return serveReady(fds);
}

std::optional<LineServer::End> LineServer::serveReady(const std::array<pollfd, 3>& fds) {
    const auto& [signal, master, hosts] = fds;
    if (signal.revents & POLLIN) {
        signalfd_siginfo info{};
        if (::read(signal.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            log_.write("signal number=" + std::to_string(info.ssi_signo));
            return End::Signal;
        }
    }
    // The emulator holds the slave open itself, so hosts coming and going never hang the master
    // up; if it happens all the same the master is unusable.
    if (master.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        log_.write("error op=poll event=hangup");
        return End::Error;
    }
    if ((master.revents & POLLIN) && !stopReading_) {
        if (!receive(Clock::now()))
            return End::Error;
    }
    if (hosts.revents & POLLIN)
        hostEvents();
    return std::nullopt;
}

std::size_t LineServer::pendingInput() const {
    int held = 0;
    return ::ioctl(pty_.master(), FIONREAD, &held) == 0 && held > 0 ? static_cast<std::size_t>(held)
                                                                    : 0;
}

bool LineServer::gateHost() {
    if (!rxPace_.paced())
        return true;
    int held = 0;
    if (::ioctl(pty_.master(), FIONREAD, &held) != 0) {
        log_.write(errorLine("ioctl", errno));
        return false;
    }
    // A pseudo-terminal takes some 20 KiB before a host's write blocks, and a host's write returns
    // once its bytes are taken: queued there, they would still be on their way long after. Held
    // while anything waits, the host's next write goes in only once the line has carried this one.
    // Held too while the device still has bytes to send: on a line the host's next block takes its
    // line time to go out, so what the device sends meanwhile (bytes behind an answer, noise)
    // reaches the host before that block's last byte has gone; a pseudo-terminal would take the
    // whole block at once.
    const bool hold = held > 0 || !outgoing_.empty();
    if (hold == hostHeld_)
        return true;
    if (const int err = pty_.holdHost(hold); err != 0) {
        log_.write(errorLine("flow", err));
        return false;
    }
    hostHeld_ = hold;
    return true;
}

void LineServer::hostEvents() {
    const HostWatch::Change change = hosts_->take();
    if (change == HostWatch::Change::Opened) {
        // The close still to be logged goes with the open in one write: a reader following the
        // log must never take that close for the last word while a host holds the port.
        std::string lines = std::exchange(closeLine_, std::string());
        if (!lines.empty())
            lines += '\n';
        log_.write(lines + "host event=open hosts=" + std::to_string(hosts_->hosts()));
    } else if (change == HostWatch::Change::LastClosed) {
        // A host that was killed could not clear the flag itself; left set, it would refuse every
        // later open by a user other than root as busy.
        closeLine_ = [&] {
            const int err = pty_.clearExclusive();
            return err == 0 ? std::string("host event=close hosts=0 exclusive=cleared")
                            : errorLine("exclusive", err);
        }();
    }
}

void LineServer::logClose() {
    if (closeLine_.empty())
        return;
    log_.write(closeLine_);
    closeLine_.clear();
}

void LineServer::finish() {
    std::vector<DeviceAction> actions;
    protocol_.finish(actions);
    act(actions, Clock::now());
}

LineServer::Flow LineServer::sendDue(Clock::time_point now) {
    if (outgoing_.empty() || now < outgoing_.front().due)
        txPace_.idle();
    while (!outgoing_.empty()) {
        Outgoing& head = outgoing_.front();
        if (now < head.due)
            return Flow::Idle;
        if (head.hangup)
            return Flow::HangupDue;
        const std::size_t allowed = txPace_.allowance(now, head.bytes.size() - head.offset);
        if (allowed == 0)
            return Flow::Idle;
        const ssize_t n = ::write(pty_.master(), head.bytes.data() + head.offset, allowed);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return Flow::Blocked;
            log_.write(errorLine("write", errno));
            return Flow::Failed;
        }
        txPace_.pass(now, static_cast<std::size_t>(n));
        sent_ += static_cast<std::uint64_t>(n);
        head.offset += static_cast<std::size_t>(n);
        if (head.offset == head.bytes.size())
            outgoing_.pop_front();
    }
    return Flow::Idle;
}

bool LineServer::receive(Clock::time_point now) {
    // The first byte of a block with a planned stray is taken alone, so the stray goes out before
    // the rest of the block is taken (and before the host can have written its last byte).
    const std::size_t want =
        rxPace_.allowance(now, protocol_.strayOnNextByte() ? 1 : buffer_.size());
    readDry_ = false;
    if (want == 0)
        return true;
    const ssize_t n = ::read(pty_.master(), buffer_.data(), want);
    if (n < 0) {
        if (errno == EAGAIN) {
            rxPace_.idle();
            readDry_ = true;
        }
        if (errno == EAGAIN || errno == EINTR)
            return true;
        log_.write(errorLine("read", errno));
        return false;
    }
    if (n == 0) {
        log_.write(errorLine("read", EIO));
        return false;
    }
    rxPace_.pass(now, static_cast<std::size_t>(n));
    // Fewer than asked for, or nothing left behind them: the host has nothing more on the way for
    // now, and the time until its next write is idle time, not time the line owes it.
    if (static_cast<std::size_t>(n) < want || pendingInput() == 0)
        rxPace_.idle();
    lastReceived_ = now;
    received_ += static_cast<std::uint64_t>(n);
    std::vector<DeviceAction> actions;
    protocol_.feed(std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(n)),
                   actions);
    act(actions, now);
    return true;
}

void LineServer::act(std::vector<DeviceAction>& actions, Clock::time_point now) {
    for (DeviceAction& action : actions) {
        std::visit(Overloaded{
                       [&](LogLine& line) { log_.write(line.text); },
                       [&](SendBytes& send) {
                           outgoing_.push_back({std::move(send.bytes), 0,
                                                now + std::chrono::milliseconds(send.delayMs),
                                                false});
                       },
                       [&](HangUp&) {
                           outgoing_.push_back({{}, 0, now, true});
                           stopReading_ = true;
                       },
                       [&](UploadDone&) {
                           dumpMemory();
                           if (options_.exitAfterUpload) {
                               finishing_ = true;
                               stopReading_ = true;
                           }
                       },
                   },
                   action);
    }
}

void LineServer::dumpMemory() {
    if (options_.dumpDir.empty())
        return;
    const int err = memory_.dump(options_.dumpDir);
    if (err != 0) {
        dumpFailed_ = true;
        log_.write(errorLine("dump", err));
        return;
    }
    log_.write("dump dir=" + options_.dumpDir);
}

} // namespace sim
