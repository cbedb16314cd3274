#pragma once

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "dovrik-sim/DeviceAction.h"
#include "dovrik-sim/LinePacer.h"

namespace sim {

class DeviceMemory;
class DeviceProtocol;
class EventLog;
class HostWatch;
class Pty;

struct ServeOptions {
    std::uint32_t paceBaud = 0;    // 0: bytes move as fast as the pseudo-terminal takes them
    bool exitAfterUpload = false;  // stop once the first upload is complete and its answers are out
    std::string dumpDir;           // dump memory here after every completed upload; empty: never
    std::uint32_t idleResetMs = 0; // drop a partial upload after this much silence; 0: never
};

// Moves bytes between the pseudo-terminal and the device: reads what the host writes (paced when
// asked), feeds the protocol, logs its events and sends its answers in order, each when it is due.
// Paced, it is the host's transmit path too: the host's output is held while the line still has
// bytes to carry, so a host's write returns about when its bytes are on the line, as with a UART.
// When the last host closes the port, the exclusive flag it may have left is cleared; the close is
// logged once the line has carried what that host wrote.
// Everything waits in one ppoll() on the master, a signal descriptor and the host watch; nothing
// spins.
class LineServer {
public:
    enum class End { Signal, UploadDone, Hangup, Error };

    // `hosts` may be null: the exclusive flag is then left as hosts leave it.
    LineServer(Pty& pty, DeviceProtocol& protocol, DeviceMemory& memory, EventLog& log,
               ServeOptions options, HostWatch* hosts = nullptr);

    // Serves until a signal arrives on signalFd, a hang-up fault comes due, the master fails, or
    // (with exitAfterUpload) the first upload is complete.
    End run(int signalFd);
    // Logs what is left of an unfinished packet or piece; called once the line is gone.
    void finish();

    std::uint64_t bytesReceived() const { return received_; }
    std::uint64_t bytesSent() const { return sent_; }
    bool dumpFailed() const { return dumpFailed_; }

private:
    using Clock = LinePacer::Clock;
    static constexpr std::size_t kReadChunk = 65536;

    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        std::size_t offset = 0;
        Clock::time_point due;
        bool hangup = false;
    };

    enum class Flow { Idle, Blocked, HangupDue, Failed };

    // What the next sleep waits for: the master's readiness to watch, and when to wake without.
    struct Wait {
        short masterEvents = 0;
        std::optional<Clock::time_point> deadline;
    };

    // The steps of one turn of run(), in order; a step that returns an End ends the run.
    // Logs a host's close once the line has carried its bytes; false when the master failed.
    bool logCloseOnceCarried();
    // Holds the host while the line is busy and writes the answers that are due.
    std::optional<End> sendStep(Clock::time_point now);
    // What to wait for: input the pace allows, answers coming due, room on a full master.
    Wait nextWait(Clock::time_point now) const;
    // With an idle reset: drops a partial upload the host has been silent on for that long and
    // returns true; otherwise makes the wait wake when it would be due.
    bool dropSilentUpload(Clock::time_point now, Wait& wait);
    // Sleeps in one ppoll() on the signal descriptor, the master and the host watch, then serves
    // what woke it.
    std::optional<End> waitAndServe(int signalFd, const Wait& wait, Clock::time_point now);
    // In order: a stop signal, a failed master, the host's bytes, hosts coming and going.
    std::optional<End> serveReady(const std::array<pollfd, 3>& fds);

    // Writes what is due and allowed now.
    Flow sendDue(Clock::time_point now);
    // Reads one chunk from the master and lets the device act on it; false when the master failed.
    bool receive(Clock::time_point now);
    void act(std::vector<DeviceAction>& actions, Clock::time_point now);
    void dumpMemory();
    // Paced: holds the host's output while the master has bytes the line has not carried yet.
    // False when the pseudo-terminal refused.
    bool gateHost();
    // Bytes the host wrote that the emulator has not taken yet.
    std::size_t pendingInput() const;
    void hostEvents();
    // Logs a close that is waiting for the line to carry the host's last bytes, if any.
    void logClose();

    Pty& pty_;
    DeviceProtocol& protocol_;
    DeviceMemory& memory_;
    EventLog& log_;
    ServeOptions options_;
    HostWatch* hosts_;
    LinePacer rxPace_;
    LinePacer txPace_;
    bool hostHeld_ = false;
    // The last send left bytes the master would not take: the wait watches for room.
    bool writeBlocked_ = false;
    Clock::time_point lastReceived_{};
    std::vector<std::uint8_t> buffer_;
    std::deque<Outgoing> outgoing_;
    bool stopReading_ = false;
    // The last read found nothing waiting (it returned EAGAIN).
    bool readDry_ = false;
    std::string closeLine_; // the last host's close, logged once its bytes are taken
    bool finishing_ = false;
    bool dumpFailed_ = false;
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;
};

} // namespace sim
