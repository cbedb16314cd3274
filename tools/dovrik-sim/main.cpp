/*
 * Runs a board emulator on a pseudo-terminal, from the command line to the exit status. The
 * arguments are checked first; then the log, the stop signals, the terminal, its optional link and
 * the host watch are set up in that order, and the port's path is printed once they are ready. One
 * call to the server's loop does the serving. The reason it returns, together with the outcome of
 * the memory dumps, decides the status. The line is closed before the last dump is written and the
 * final counters are logged.
 */
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/signalfd.h>
#include <vector>

#include "dovrik-sim/DeviceMemory.h"
#include "dovrik-sim/DeviceProtocol.h"
#include "dovrik-sim/EventLog.h"
#include "dovrik-sim/FaultPlan.h"
#include "dovrik-sim/HostWatch.h"
#include "dovrik-sim/LineServer.h"
#include "dovrik-sim/PortLink.h"
#include "dovrik-sim/Pty.h"
#include "platform/StandardDescriptors.h"

namespace {

// The notes are indented as a definition list, which help2man turns into one in the manual.
constexpr const char* kFooter = R"(
The first line on standard output is the port to open, for example /dev/pts/7 (or use --link).
The emulator serves until SIGINT, SIGTERM or SIGHUP; hosts may open and close the port any number
of times. When the last host closes it (also when it was killed), the port's exclusive flag is
cleared, so the next host's open is not refused as busy.

  Pacing     --pace BAUD carries each direction at BAUD bit/s, ten bits a byte, whatever the size
             of the host's writes (one byte or whole pieces), and holds the host's output while the
             line still has bytes to carry or the device still has bytes to send, so a host's write
             returns about when its bytes are on the line. A single write goes in whole: an answer
             can come up to one write's line time after the write returned (a 4096-byte SRAM piece
             at 19200 baud: 2.1 s), and a write the host makes before the emulator has held it (a
             few ms on a busy machine) goes in as well. A host's close is logged once the emulator
             has taken all that host wrote, as a UART's close waits until the line has carried its
             output.
  Idle       --idle-reset MS drops an upload left unfinished (part of a packet, announced data not
             all there) after MS ms without a byte from the host; the device then waits for a new
             update packet, as a board whose receiver times out. Without it the device waits for
             ever, as a board that does not. MS must exceed the host's own pauses inside an upload
             (tolvane waits 500 ms after the load packet's answer).

  Answers    01 00 00 XX acknowledges; 00 RR 00 XX refuses, with RR 1 checksum mismatch, 2 bad sync
             or type, 3 packet fields refused, 4 nak fault. XX is the exchange index's low byte.
  Exchanges  Every answer the device gives, or withholds because of a fault, counted from 0 since
             start and never reset; each fault fires once. An upload the host does not see
             acknowledged is dropped and the device waits for a new update packet. tolvane counts
             the exchanges of each upload from 1, the final packet (never answered) included: in
             the first upload after start, its exchange N is the device's index N-1, so
             --fault 1:nak refuses what tolvane calls "exchange 2 of ...". A later upload's
             indexes go on from the answers before it.
  Faults     nak (00 04 00 XX), silent (no answer), partial (the first 2 bytes), garbage (4 random
             bytes, the first never 01), extra[=N] (the answer, then N bytes EE; default 2), twice
             (the answer, then the same answer again), delay=MS (the answer, MS ms late), hangup
             (the line goes away; the emulator exits). Besides one of these, an exchange may have
             stray=HEX: up to 16 bytes (e.g. stray=01ee) sent right after the device has taken the
             first byte of the block that exchange answers, as noise while the host writes it.
  Framing    A packet with a bad sync byte or type is refused; bytes up to the next 0x57 are
             skipped.
  Memory     SRAM 0x20000000-0x20FFFFFF, QSPI flash 0x30010000-0x30FFFFFF. Data is stored once its
             exchange is acknowledged. --dump writes sram.bin (SRAM from 0x20000000, gaps 00) and
             qspi.bin (flash from 0x30010000, gaps FF), each up to the highest byte written.
  Log        One event a line, "name key=value ...": start, update, data, verify, answer, fault,
             reject, bad-packet, junk, warn, upload done, dump, partial-packet, idle-reset, host,
             signal, error, exit.

Exit status:
  0    after a signal, a hangup fault or --exit-after-upload
  1    the pseudo-terminal, the log or a dump failed
  other  a wrong command line (the parser's own status)

Environment:
  The emulator reads no environment variable.

Files:
  /dev/ptmx, /dev/pts/N
      The pseudo-terminal it serves (its device side is the port).
  DIR/sram.bin, DIR/qspi.bin
      The memory, with --dump DIR.

Examples:
  dovrik-sim --link /tmp/ttyDOVRIK --dump /tmp/dovrik &
      A board on /tmp/ttyDOVRIK; then: tolvane upload -p /tmp/ttyDOVRIK app.img
  dovrik-sim --link /tmp/ttyDOVRIK --pace 115200 --idle-reset 1000
      As slow as a line at 115200 baud, dropping an upload abandoned for 1 s.
  dovrik-sim --link /tmp/ttyDOVRIK --fault 1:nak
      Refuses the first upload's data (tolvane's exchange 2).)";

// An UploadDone end shows as reason=upload-done in the last log line. The switch has no default
// case, which lets a compiler warn when an enumerator is added without a name here; the return
// after it serves a value that no case lists.
const char* endName(sim::LineServer::End end) {
    switch (end) {
    case sim::LineServer::End::Signal:
        return "signal";
    case sim::LineServer::End::UploadDone:
        return "upload-done";
    case sim::LineServer::End::Hangup:
        return "hangup";
    case sim::LineServer::End::Error:
        return "error";
    }
    return "unknown";
}

// Returns 1 so that main can report and leave in one statement. With err 2 and "cannot open log
// x", both outputs carry "cannot open log x: No such file or directory". The message is copied
// into text at once, as a later strerror call may reuse its buffer.
int fail(sim::EventLog& log, const std::string& what, int err) {
    const std::string text = what + ": " + std::strerror(err);
    std::fprintf(stderr, "dovrik-sim: %s\n", text.c_str());
    log.write("error op=setup errno=" + std::to_string(err) + " text=" + text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The pseudo-terminal must not take a closed descriptor 1 or 2: the port line and the log
    // would go to the host as answers.
    if (platform::OpenStandardDescriptors() != 0)
        return 1;
    // Named, so that the usage line (and the manual page written from it) shows no path.
    CLI::App app{"dovrik-sim: a Dovrik board on a pseudo-terminal, to try Tolvane without a board.",
                 "dovrik-sim"};
    std::string linkPath;
    std::string logPath;
    std::string dumpDir;
    std::vector<std::string> faultArgs;
    std::uint32_t paceBaud = 0;
    std::uint32_t idleResetMs = 0;
    bool exitAfterUpload = false;

    // Each value is tried on a throwaway plan, whose error text (empty when accepted) is what
    // CLI11 expects from a validator. A value is seen alone here, so anything refused only because
    // of an earlier --fault comes up when the real plan is filled after parsing.
    const CLI::Validator faultSpec(
        [](std::string& faultArg) { return sim::FaultPlan().add(faultArg); }, "", "fault");
    app.add_option("--link", linkPath, "Also name the port PATH, a symbolic link removed at exit")
        ->type_name("PATH");
    app.add_option("--log", logPath, "Write the event log to FILE (default: standard error)")
        ->type_name("FILE");
    app.add_option("--dump", dumpDir, "Write memory images into DIR after each upload and at exit")
        ->type_name("DIR");
    app.add_option("--fault", faultArgs,
                   "Misbehave at exchange INDEX, from 0 since start (tolvane's exchange INDEX+1 of "
                   "the first upload; repeatable; kinds below)")
        ->type_name("INDEX:KIND")
        ->check(faultSpec);
    // The range starts at 1, so a paceBaud of 0 can only mean that the option was not given.
    app.add_option("--pace", paceBaud,
                   "Take and give bytes no faster than a line at BAUD bit/s (default: unpaced)")
        ->type_name("BAUD")
        ->check(CLI::Range(1u, 100'000'000u).description(""));
    // As with the pace, 0 is left to mean "not given". The upper bound of 86,400,000 ms is 24
    // hours.
    app.add_option(
           "--idle-reset", idleResetMs,
           "Drop a partial upload after MS ms of silence from the host (default: wait for ever)")
        ->type_name("MS")
        ->check(CLI::Range(1u, 86'400'000u).description(""));
    app.add_flag("--exit-after-upload", exitAfterUpload,
                 "Exit with status 0 once one upload is complete");
    app.set_version_flag("--version", std::string("dovrik-sim ") + TOLVANE_VERSION);
    app.footer(kFooter);
    // The macro returns from main on a parse error, and also for --help and --version, which end
    // with status 0. The log, the terminal and the link do not exist yet at this point.
    CLI11_PARSE(app, argc, argv);

    sim::FaultPlan faults;
    for (const std::string& faultArg : faultArgs) {
        if (const std::string error = faults.add(faultArg); !error.empty()) {
            // Goes out through the parser's own exit path, so the message and status match those
            // of a value the validator refused.
            return app.exit(CLI::ValidationError("--fault", error));
        }
    }

    sim::EventLog log;
    if (!logPath.empty()) {
        if (const int err = log.open(logPath); err != 0)
            return fail(log, "cannot open log " + logPath, err);
    }

    // Stop signals are taken through a descriptor so that the serving loop's one wait sees them.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocking must come before signalfd: an unblocked SIGINT would still take its default action
    // and kill the process, skipping the final dump and the exit line. From here on, a stop signal
    // that arrives during setup stays pending and can be read from the descriptor once the loop
    // runs.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return fail(log, "cannot block signals", errno);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0)
        return fail(log, "cannot create a signal descriptor", errno);

    sim::Pty pty;
    if (const int err = pty.open(); err != 0)
        return fail(log, "cannot open a pseudo-terminal", err);
    sim::PortLink link;
    if (!linkPath.empty()) {
        if (const int err = link.create(linkPath, pty.slavePath()); err != 0) {
            return fail(log, "cannot create link " + linkPath, err);
        }
    }

    // Started before the path is printed, so the watch is already running when a host that learned
    // the port from that line opens it.
    sim::HostWatch hosts;
    if (const int err = hosts.start(pty.slavePath()); err != 0)
        return fail(log, "cannot watch " + pty.slavePath(), err);

    log.write("start path=" + pty.slavePath() + " pace=" + std::to_string(paceBaud) +
              " idle-reset=" + std::to_string(idleResetMs));
    std::printf("%s\n", pty.slavePath().c_str());
    // Standard output is fully buffered when it is a pipe or a file. Without the flush, a script
    // waiting for the path would get nothing until the emulator exits.
    std::fflush(stdout);

    sim::DeviceMemory memory;
    // The plan is moved into the protocol, so faults must not be used after this line.
    sim::DeviceProtocol protocol(memory, std::move(faults));
    sim::LineServer server(pty, protocol, memory, log,
                           {paceBaud, exitAfterUpload, dumpDir, idleResetMs}, &hosts);
    // Blocks for the whole serving time. The server is declared after the objects it is given, so
    // it is destroyed before them.
    const sim::LineServer::End end = server.run(signalFd);
    // The host sees the line go away before anything else is done.
    pty.close();
    server.finish();

    // A dump that failed after an earlier upload still counts: the status is then 1 even if the
    // loop ended on a signal and the final dump below succeeds.
    bool ok = end != sim::LineServer::End::Error && !server.dumpFailed();
    if (!dumpDir.empty()) {
        // This last dump is written whatever ended the loop, an error included. A failure only
        // clears ok instead of returning, so that the link is still removed and the exit line
        // still logged.
        if (const int err = memory.dump(dumpDir); err != 0) {
            log.write("error op=dump errno=" + std::to_string(err) + " text=" + std::strerror(err));
            ok = false;
        } else {
            log.write("dump dir=" + dumpDir);
        }
    }
    link.remove();
    // The status field is computed from the same flag as the return value, so the two agree. The
    // first literal is wrapped in std::string because two plain char pointers cannot be added.
    log.write(std::string("exit reason=") + endName(end) +
              " rx=" + std::to_string(server.bytesReceived()) +
              " tx=" + std::to_string(server.bytesSent()) + " status=" + (ok ? "0" : "1"));
    return ok ? 0 : 1;
}
