/*
 * Runs the program named by TOLVANE_BIN as a child process and works out from the emulator's log
 * which bytes reached the device. Uploads go through RunUpload, which builds the arguments, to
 * RunTolvane, which starts the child. Afterwards SendMarker writes a known packet down the same
 * port and waits for an answer, and the two ReceiveEvents functions keep the receive events logged
 * ahead of that packet. The marker has to be answered before the log is read, or earlier bytes
 * might not be logged yet.
 */
#include "e2e/UploadRun.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace e2e {

std::string_view TargetName(Target target) {
    switch (target) {
    case Target::Sram:
        return "sram";
    case Target::Qspi:
        return "qspi";
    }
    return "sram";
}

ChildResult RunTolvane(const std::vector<std::string>& args, std::chrono::seconds timeout) {
    const char* binary = std::getenv("TOLVANE_BIN");
    // Unset and empty count the same: no child is started, and the reason goes into err, where
    // Describe shows it.
    if (binary == nullptr || *binary == '\0') {
        ChildResult result;
        result.err = "TOLVANE_BIN is not set";
        return result;
    }
    // The binary's path comes first as argv[0], so args holds only what follows it.
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(binary, argv, timeout);
}

ChildResult RunUpload(const std::string& port, Target target, const std::string& image,
                      std::chrono::seconds timeout, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"upload", "--port", port, "--target",
                                  std::string(TargetName(target))};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(image);
    return RunTolvane(args, timeout);
}

std::string_view EventName(std::string_view line) {
    // Without a space, find gives npos and substr keeps the whole line. "bad-packet bytes=57 00"
    // gives "bad-packet".
    return line.substr(0, line.find(' '));
}

bool IsReceiveEvent(std::string_view line) {
    // Every one of these follows bytes from the host: a packet, data, a verdict on them, an
    // answer to them, or bytes the device could not place.
    static constexpr std::array<std::string_view, 10> kNames{
        "update",     "data", "verify",         "answer", "reject",
        "bad-packet", "junk", "partial-packet", "warn",   "upload"};
    return std::find(kNames.begin(), kNames.end(), EventName(line)) != kNames.end();
}

std::optional<std::size_t> FindLine(const std::vector<std::string>& lines, std::string_view prefix,
                                    std::size_t from) {
    // A from at or past the end skips the loop and gives nullopt.
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (std::string_view(lines[i]).starts_with(prefix)) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t CountEvents(const std::vector<std::string>& lines, std::string_view name) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return EventName(line) == name; }));
}

std::string SendMarker(const std::string& port) {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return "cannot open " + port + ": " + std::strerror(errno);
    }
    // Raw mode keeps the terminal layer from translating bytes or holding them back for a newline.
    // The flush drops input still queued from the run, which would otherwise count as the marker's
    // answer.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIFLUSH);

    // The 14 bytes not listed are zero. kMarkerLine spells out the same 20 bytes, so the two must
    // change together.
    const std::array<std::uint8_t, 20> marker{0x57, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
    std::string why;
    if (::write(fd, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
        why = std::string("cannot write the marker: ") + std::strerror(errno);
    }
    std::size_t got = 0;
    // One deadline covers all the reads: if the first bytes take 3 seconds, the next poll waits at
    // most about 7.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Any four bytes count as the answer, and they may come in pieces, such as 1 and then 3. A
    // failed write skips the loop but still reaches the close.
    while (why.empty() && got < 4) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            why = "the device did not answer the marker (it took it for data?)";
            break;
        }
        std::array<std::uint8_t, 16> buffer{};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = "the line went away while waiting for the marker's answer";
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return why;
}

namespace {

// The receive events of log up to the marker's line; why the marker failed, if it did, first.
std::vector<std::string> ReceiveEventsBefore(const std::string& why,
                                             const std::vector<std::string>& log) {
    std::vector<std::string> events;
    if (!why.empty()) {
        events.push_back("(no marker: " + why + ")");
    }
    for (const std::string& line : log) {
        // The marker's own line is a bad-packet event too, so this test must come before
        // IsReceiveEvent. If the marker was never logged, the whole log is searched.
        if (line == kMarkerLine) {
            break;
        }
        if (IsReceiveEvent(line)) {
            events.push_back(line);
        }
    }
    return events;
}

} // namespace

std::vector<std::string> ReceiveEventsBeforeMarker(test_support::SimProcess& sim) {
    // The marker needs a running emulator, so it goes out before stop.
    const std::string why = SendMarker(sim.slavePath());
    sim.stop();
    return ReceiveEventsBefore(why, sim.logLines());
}

std::vector<std::string> ReceiveEventsSoFar(test_support::SimProcess& sim) {
    const std::string why = SendMarker(sim.slavePath());
    return ReceiveEventsBefore(why, sim.logLines());
}

std::string Describe(const ChildResult& run) {
    std::string text = "started=" + std::to_string(run.started) +
                       " timedOut=" + std::to_string(run.timedOut) +
                       " exit=" + std::to_string(run.exitCode) +
                       " signal=" + std::to_string(run.signal) + "\n--- stderr:\n" + run.err;
    // The trace's end is what tells where an upload stopped.
    constexpr std::size_t kTail = 600;
    // Output of up to 600 characters is kept whole; of 1000, the last 600 are shown.
    text += "\n--- stdout (end):\n" +
            (run.out.size() > kTail ? run.out.substr(run.out.size() - kTail) : run.out);
    return text;
}

} // namespace e2e
