// The command line's own faults against dovrik-sim, one table: the target option in any case,
// the baud option, ports that are no ports, closed standard descriptors, a failed upload that
// leaves the board mid-upload, and the stop signals in every phase of an upload. Each case
// checks the exit status, the message, what reached the device, and that the port is free
// again: the next upload works, or, where the board was left mid-upload, the next open does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <thread>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/Eventually.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

// What the device must have seen of the run.
enum class Device {
    Nothing,  // not one byte
    Sram,     // the whole SRAM upload, and nothing else (no trace, no message text)
    Qspi,     // the whole QSPI upload, and nothing else
    Failed,   // the upload up to the exchange that failed, and nothing else
    Stopped,  // exactly the bytes the stop message counts; the board is idle again
    MidUpload // exactly the bytes the stop message counts; the board waits for the rest
};

enum class Image { SmallSram, SmallQspi, LargeSram, LargeQspi };

struct CliCase {
    std::string name;
    std::vector<std::string> sim; // dovrik-sim's arguments
    Image image = Image::SmallSram;
    std::vector<std::string> args; // after "upload"; PORT and IMAGE are replaced
    ChildOptions options;
    int exitCode = 0;
    std::string err; // a regular expression for all of standard error
    Device device = Device::Nothing;
    // The program ends within this long of options.signal: it waits for no write to finish.
    std::chrono::milliseconds stopWithin{0};
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Quote(std::string_view text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(std::string(text), special, R"(\$&)");
}

// Without the "tolvane: " prefix and the line end: the stop message has it inside a sentence.
const std::string kBoardMayWait(kBoardMayWaitLine.substr(9, kBoardMayWaitLine.size() - 10));
const std::string kFailed = Quote(kFailedLine);
const std::string kSuccess = Quote(kSuccessLine);
const std::string kUsage = "[^\n]*\nRun with --help for more information\\.\n";

TestImage MakeImage(Image image) {
    switch (image) {
    case Image::SmallSram:
        return SramImage(5000, 5000);
    case Image::SmallQspi:
        return QspiImage(3 * kQspiBlock);
    case Image::LargeSram:
        // About 3 s at the paced rate: a signal lands in the middle of the stream.
        return SramImage(256 * 1024, 256 * 1024);
    case Image::LargeQspi:
        return QspiImage(24 * kQspiBlock);
    }
    return {};
}

CliCase Target(std::string spelling, Image image, Device device) {
    return {"Target" + spelling, {}, image, {"--target", spelling}, {}, 0, kSuccess, device};
}

// The parser's message, as every message, begins with the program's name.
CliCase UsageError(std::string name, std::vector<std::string> args, std::string err) {
    return {
        std::move(name), {}, Image::SmallSram, std::move(args), {}, 64, "tolvane: " + err + kUsage,
        Device::Nothing};
}

std::string SignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// The four phases of a run a signal can stop, for one signal.
std::vector<CliCase> StopCases(int signal) {
    const std::string name = SignalName(signal);
    const std::string stopped = "tolvane: stopped by " + name + " ";
    const std::string during = kFailed + Quote(stopped) +
                               "during the upload, after sending ([0-9,]+) bytes \\(answers "
                               "acknowledged: ([0-9]+)\\): " +
                               Quote(kBoardMayWait) + "\n";
    const int status = 128 + signal;
    std::vector<CliCase> cases;

    CliCase before{name + "BeforeConnect",
                   {},
                   Image::SmallSram,
                   {},
                   {},
                   status,
                   Quote(stopped + "before the port was opened; nothing was sent\n"),
                   Device::Nothing};
    before.options.pendingSignal = signal;
    cases.push_back(before);

    // The device keeps silent on the load packet; the signal comes during the wait for it.
    CliCase load{
        name + "InLoadExchange", {"--fault", "0:silent"}, Image::SmallSram, {}, {}, status, during,
        Device::Stopped};
    load.options.signal = signal;
    load.options.signalWhen = "[SEND] update packet, send 20 byte \n";
    cases.push_back(load);

    CliCase stream{
        name + "MidSramStream", {"--pace", "921600"}, Image::LargeSram, {}, {}, status, during,
        Device::MidUpload};
    stream.options.signal = signal;
    stream.options.signalWhen = "[SEND] [1] data split";
    cases.push_back(stream);

    CliCase loop{name + "MidQspiBlockLoop",
                 {"--pace", "921600"},
                 Image::LargeQspi,
                 {"--target", "qspi"},
                 {},
                 status,
                 during,
                 Device::MidUpload};
    loop.options.signal = signal;
    loop.options.signalWhen = "[Only App]== [2] ===";
    cases.push_back(loop);

    // A slow line, where one SRAM piece takes 2.1 s to carry: the stop ends the write under
    // way instead of waiting for it (or, when the emulator holds the host back late and several
    // pieces queue up, for the write's time-out and its Timeout box).
    CliCase slow{name + "MidPieceOnASlowLine",
                 {"--pace", "19200"},
                 Image::LargeSram,
                 {"--baud", "19200"},
                 {},
                 status,
                 during,
                 Device::MidUpload};
    slow.options.signal = signal;
    slow.options.signalWhen = "[SEND] [0] data split";
    slow.stopWithin = std::chrono::milliseconds(4096 * 10 * 1000 / 19200);
    cases.push_back(slow);
    return cases;
}

std::vector<CliCase> AllCases() {
    const std::string badBaud = "--baud: '";
    std::vector<CliCase> cases{
        // Any spelling of a target is that target, never the other one.
        Target("QSPI", Image::SmallQspi, Device::Qspi),
        Target("Qspi", Image::SmallQspi, Device::Qspi),
        Target("qSpI", Image::SmallQspi, Device::Qspi),
        Target("qspi", Image::SmallQspi, Device::Qspi),
        Target("SRAM", Image::SmallSram, Device::Sram),
        Target("Sram", Image::SmallSram, Device::Sram),
        UsageError("TargetUnknown", {"--target", "flash"},
                   "--target: flash not in \\{sram,qspi\\}"),
        UsageError("TargetWithSpace", {"--target", "qspi "},
                   "--target: qspi  not in \\{sram,qspi\\}"),
        // The baud rate: digits only, more than 0, within 32 bits.
        UsageError("BaudWord", {"--baud", "abc"}, badBaud + "abc' is not a baud rate"),
        UsageError("BaudExponent", {"--baud", "1e6"}, badBaud + "1e6' is not a baud rate"),
        UsageError("BaudTrailingText", {"--baud", "230400abc"},
                   badBaud + "230400abc' is not a baud rate"),
        UsageError("BaudZero", {"--baud", "0"}, badBaud + "0' is not a baud rate"),
        UsageError("BaudNegative", {"--baud=-1"}, badBaud + "-1' is not a baud rate"),
        UsageError("BaudPlus", {"--baud", "+9600"}, badBaud + "\\+9600' is not a baud rate"),
        UsageError("BaudEmpty", {"--baud", ""}, badBaud + "' is not a baud rate"),
        UsageError("BaudTooLarge", {"--baud", "4294967296"},
                   badBaud + "4294967296' is not a baud rate"),
        // The largest rate the command line takes; a pseudo-terminal takes any rate.
        {"BaudLargest",
         {},
         Image::SmallSram,
         {"--baud", "4294967295"},
         {},
         0,
         kSuccess,
         Device::Sram},
        {"BaudUnusual", {}, Image::SmallSram, {"--baud", "1000000"}, {}, 0, kSuccess, Device::Sram},
        // A mistyped option is named before anything happens; its value is not the image.
        UsageError("OptionTypo", {"--prot", "ttyD"},
                   Quote("unknown option '--prot' for 'upload': did you mean '--port'?")),
        UsageError("TargetOptionTypo", {"--tagret", "qspi"},
                   Quote("unknown option '--tagret' for 'upload': did you mean '--target'?")),
        // A pseudo-terminal master makes a new terminal with nothing behind it.
        {"PortPtmx",
         {},
         Image::SmallSram,
         {"--port", "/dev/ptmx"},
         {},
         3,
         "tolvane: cannot use /dev/ptmx as a port: it is a pseudo-terminal master, [^\n]*\n",
         Device::Nothing},
        // A failed exchange after an acknowledged one leaves the board mid-upload; a refused
        // first exchange does not.
        {"FailedFirstExchange",
         {"--fault", "0:nak"},
         Image::SmallSram,
         {},
         {},
         1,
         // Which exchange the board refused, and its answer as sent.
         kFailed + Quote("tolvane: the board answered exchange 1 of 3 (load, packet for "
                         "0x20000000) with 00 04 00 00, not an acknowledgement\n"),
         Device::Failed},
        {"FailedAfterAnAcknowledgedOne",
         {"--fault", "1:nak"},
         Image::SmallSram,
         {},
         {},
         1,
         kFailed +
             Quote("tolvane: the board answered exchange 2 of 3 (data, stream of 5,000 bytes "
                   "to 0x20000000) with 00 04 00 01, not an acknowledgement\n") +
             Quote("tolvane: " + kBoardMayWait + "\n"),
         Device::Failed},
        {"FailedQspiMidLoop",
         {"--fault", "3:nak"},
         Image::SmallQspi,
         {"--target", "qspi"},
         {},
         1,
         kFailed +
             Quote("tolvane: the board answered exchange 4 of 8 (app, data of 8,192 bytes to "
                   "0x30024000) with 00 04 00 03, not an acknowledgement\n") +
             Quote("tolvane: " + kBoardMayWait + "\n"),
         Device::Failed},
    };
    // Closed standard descriptors: nothing of the trace or of the messages reaches the port.
    CliCase noOut{"StdoutClosed", {}, Image::SmallSram, {}, {}, 0, kSuccess, Device::Sram};
    noOut.options.stdoutMissing = true;
    CliCase noErr{"StderrClosedAndFailing",
                  {"--fault", "1:nak"},
                  Image::SmallSram,
                  {},
                  {},
                  1,
                  "",
                  Device::Failed};
    noErr.options.stderrMissing = true;
    CliCase neither{"BothClosed", {},          Image::SmallQspi, {"--target", "qspi"}, {}, 0,
                    "",           Device::Qspi};
    neither.options.stdoutMissing = true;
    neither.options.stderrMissing = true;
    cases.insert(cases.end(), {noOut, noErr, neither});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::vector<CliCase> stops = StopCases(signal);
        cases.insert(cases.end(), stops.begin(), stops.end());
    }
    return cases;
}

// Bytes the device has logged: 20 for each packet, and each data piece's count.
std::uint64_t LoggedBytes(const std::vector<std::string>& lines) {
    static const std::regex data(R"(^data n=([0-9]+) )");
    std::uint64_t bytes = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        if (EventName(line) == "update" || EventName(line) == "bad-packet") {
            bytes += 20;
        } else if (std::regex_search(line, match, data)) {
            bytes += std::stoull(match[1]);
        }
    }
    return bytes;
}

// Every host has closed the port and the emulator has taken all they wrote: it logs a host's
// close only then.
bool LastHostEventIsClose(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->starts_with("host event=")) {
            return line->starts_with("host event=close");
        }
    }
    return false;
}

// The emulator's count of bytes received, from its exit line.
std::optional<std::uint64_t> ReceivedAtExit(const std::vector<std::string>& lines) {
    static const std::regex exitLine(R"(^exit reason=\S+ rx=([0-9]+) )");
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_search(line, match, exitLine)) {
            return std::stoull(match[1]);
        }
    }
    return std::nullopt;
}

// The port is free: not marked exclusive (which refuses every later open but root's) and not
// locked.
std::string PortHeld(const std::string& port) {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "cannot open " + port + ": " + std::strerror(errno);
    }
    std::string why;
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0 || exclusive != 0) {
        why = "the port is still marked exclusive";
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = "the port is still locked";
    }
    ::close(fd);
    return why;
}

class CommandLineCaseTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLineCaseTest, ExitsSaysAndSendsAsItShould) {
    const CliCase& c = GetParam();
    TempDir dir;
    const TestImage image = MakeImage(c.image);
    const std::string imagePath = (dir.path() / "case.img").string();
    image.Write(imagePath);
    SimProcess sim(c.sim);
    ASSERT_TRUE(sim.started()) << sim.error();

    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    std::vector<std::string> args{binary, "upload"};
    if (std::find(c.args.begin(), c.args.end(), "--port") == c.args.end()) {
        args.insert(args.end(), {"--port", sim.slavePath()});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(imagePath);
    ChildOptions options = c.options;
    // When the signal went: as soon as standard output holds its marker.
    std::string out;
    std::optional<std::chrono::steady_clock::time_point> signalled;
    if (c.stopWithin.count() != 0) {
        options.onOutput = [&](std::string_view piece) {
            out += piece;
            if (!signalled && out.find(c.options.signalWhen) != std::string::npos) {
                signalled = std::chrono::steady_clock::now();
            }
        };
    }
    const ChildResult run = RunChild(binary, args, std::chrono::seconds(60), options);
    ASSERT_TRUE(run.exited()) << Describe(run);
    if (c.stopWithin.count() != 0) {
        ASSERT_TRUE(signalled.has_value()) << Describe(run);
        EXPECT_LT(std::chrono::steady_clock::now() - *signalled, c.stopWithin) << Describe(run);
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    std::smatch said;
    EXPECT_TRUE(std::regex_match(run.err, said, std::regex(c.err))) << Describe(run);
    EXPECT_EQ(PortHeld(sim.slavePath()), "");

    const std::vector<std::uint8_t>& payload = image.payload;
    switch (c.device) {
    case Device::Nothing:
        EXPECT_THAT(ReceiveEventsSoFar(sim), ::testing::IsEmpty()) << sim.log();
        break;
    case Device::Sram:
    case Device::Qspi:
    case Device::Failed: {
        const std::vector<std::string> events = ReceiveEventsSoFar(sim);
        for (const std::string& event : events) {
            // Text on the line shows up as bytes the device cannot place.
            EXPECT_THAT(EventName(event),
                        ::testing::Not(::testing::AnyOf("junk", "bad-packet", "partial-packet")))
                << event << "\n"
                << sim.log();
        }
        if (c.device == Device::Failed) {
            EXPECT_TRUE(FindLine(sim.logLines(), "fault ")) << sim.log();
            EXPECT_FALSE(FindLine(events, "upload done")) << sim.log();
            break;
        }
        EXPECT_TRUE(FindLine(events, c.device == Device::Sram ? "upload done target=sram"
                                                              : "upload done target=qspi"))
            << sim.log();
        const std::vector<unsigned char> dump =
            sim.readFile(c.device == Device::Sram ? "dump/sram.bin" : "dump/qspi.bin");
        // A plain QSPI application lands at 0x30022000, 0x12000 into the flash dump.
        const std::size_t at = c.device == Device::Sram ? 0 : 0x12000;
        ASSERT_GE(dump.size(), at + payload.size()) << sim.log();
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), dump.begin() + at));
        break;
    }
    case Device::Stopped:
    case Device::MidUpload: {
        ASSERT_EQ(said.size(), 3u) << run.err;
        std::string digits = said[1];
        std::erase(digits, ',');
        const std::uint64_t sent = std::stoull(digits);
        if (c.device == Device::Stopped) {
            // The device took every byte before the marker: the count is exact.
            const std::vector<std::string> events = ReceiveEventsSoFar(sim);
            EXPECT_EQ(LoggedBytes(events), sent) << sim.log();
            break;
        }
        EXPECT_LT(sent, 20 + payload.size()) << "the stop came after the stream";
        // A paced device is still taking what was queued (a stop may leave part of a piece,
        // which the device logs only at its exit); it logs the last close once it has taken
        // everything. Then nothing more may come.
        Eventually([&] { return LastHostEventIsClose(sim.logLines()); }, std::chrono::seconds(30),
                   sim.logChanges());
        sim.stop();
        const std::vector<std::string> log = sim.logLines();
        EXPECT_EQ(ReceivedAtExit(log), sent) << sim.log();
        EXPECT_FALSE(FindLine(log, "upload done")) << sim.log();
        // The board waits for the rest of the image until it is reset; what counts for the
        // next upload is that the port is free, checked above.
        return;
    }
    }

    // The next upload through the same port to the same device.
    const std::size_t doneBefore = CountEvents(sim.logLines(), "upload");
    const std::string next = (dir.path() / "next.img").string();
    SramImage(3000, 3000).Write(next);
    const ChildResult again = RunUpload(sim.slavePath(), Target::Sram, next);
    EXPECT_EQ(again.exitCode, 0) << Describe(again);
    // The final packet is not answered: the marker's answer shows it has been taken.
    EXPECT_EQ(SendMarker(sim.slavePath()), "");
    EXPECT_EQ(CountEvents(sim.logLines(), "upload"), doneBefore + 1) << sim.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineCaseTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CliCase>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace e2e
