#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SimProcess.h"

namespace e2e {

// Every program these tests start runs through the tests' one runner.
using test_support::ChildOptions;
using test_support::ChildResult;
using test_support::RunChild;
using test_support::SplitReport;

enum class Target { Sram, Qspi };

std::string_view TargetName(Target target);

// Message box texts as the command line prints them on standard error.
inline constexpr std::string_view kFailedLine = "Error: Upload failed. Please try again.\n";
// The command line's own line after a failure that may have left the board mid-upload.
inline constexpr std::string_view kBoardMayWaitLine =
    "tolvane: the board may still be waiting for the rest of the image: reset it before the next "
    "upload\n";
inline constexpr std::string_view kSuccessLine = "Info: Firmware upload success !\n";
inline constexpr std::string_view kTimeoutLine =
    "Timeout: 1. Disconnect the COM port\n2. Remove the USB cable\n3. Re-connect your Dovrik "
    "and PC \n3. Please try again\n";

// Runs `tolvane upload --port PORT --target T IMAGE` (the binary named by TOLVANE_BIN), plus any
// extra arguments before the image. A run that takes longer than timeout is killed.
ChildResult RunUpload(const std::string& port, Target target, const std::string& image,
                      std::chrono::seconds timeout = std::chrono::seconds(60),
                      const std::vector<std::string>& extra = {});

// Runs tolvane with exactly these arguments.
ChildResult RunTolvane(const std::vector<std::string>& args,
                       std::chrono::seconds timeout = std::chrono::seconds(60));

// The event name of an emulator log line ("update", "answer", ...).
std::string_view EventName(std::string_view line);

// Whether the emulator logs this line only because bytes came in from the host.
bool IsReceiveEvent(std::string_view line);

// Index of the first line that starts with prefix, from `from` on.
std::optional<std::size_t> FindLine(const std::vector<std::string>& lines, std::string_view prefix,
                                    std::size_t from = 0);

// How many lines of the event `name` the emulator logged.
std::size_t CountEvents(const std::vector<std::string>& lines, std::string_view name);

// The 20 bytes the test itself sends after a run: a packet of an unknown type, which the device
// refuses. Its log line, "bad-packet bytes=57 00 ...", marks where the run's bytes end.
inline constexpr std::string_view kMarkerLine =
    "bad-packet bytes=57 00 de ad be ef 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// Sends the marker packet through port and waits for the device's answer to it. Bytes on a
// line arrive in order, so once the answer is back the device has taken every byte written
// before the marker. Returns an empty string, or what went wrong.
std::string SendMarker(const std::string& port);

// Lines of the emulator's log caused by bytes from the host before the test's marker; the
// emulator is stopped once it has answered the marker, so the log holds every byte sent.
std::vector<std::string> ReceiveEventsBeforeMarker(test_support::SimProcess& sim);
// The same with the emulator left running: once the marker is answered, every byte sent before
// it has been logged.
std::vector<std::string> ReceiveEventsSoFar(test_support::SimProcess& sim);

// A summary of a child's run for failure messages.
std::string Describe(const ChildResult& run);

} // namespace e2e
