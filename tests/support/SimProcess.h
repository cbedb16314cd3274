#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FileChanges.h"
#include "support/TempDir.h"

namespace test_support {

// One line of the emulator's event log: its first word and its key=value fields.
struct SimEvent {
    std::string name;
    std::map<std::string, std::string> fields;
    std::string line;
};

// Runs the device emulator dovrik-sim for a test, through the tests' runner (ChildProcess): the
// binary named by the environment variable DOVRIK_SIM_BIN, else the one this build made. Its
// standard error is the test's. The emulator gets a fresh work directory with its
// event log (--log) and its memory dumps (--dump) in it, followed by the caller's arguments. The
// constructor returns once the emulator has printed its port path, or has failed (see error()). The
// destructor stops a running emulator with SIGTERM, reaps it and removes the work directory.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args = {},
                        std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // True when the emulator printed its port path.
    bool started() const { return !slavePath_.empty(); }
    // Why the start failed; empty after a good start.
    const std::string& error() const { return error_; }

    pid_t pid() const { return process_ ? process_->pid() : -1; }
    // The pseudo-terminal the host opens, e.g. /dev/pts/7.
    const std::string& slavePath() const { return slavePath_; }
    const std::string& workDir() const { return workDirPath_; }
    const std::string& logPath() const { return logPath_; }
    // Where sram.bin and qspi.bin appear.
    const std::string& dumpDir() const { return dumpDir_; }

    // The event log as it stands, and split into lines.
    std::string log() const;
    std::vector<std::string> logLines() const;
    // The event log parsed, in order.
    std::vector<SimEvent> events() const;
    // A wake-up for Eventually that comes when the emulator writes its log or its dumps.
    FileChanges logChanges() const { return FileChanges(workDirPath_); }
    // Waits up to `timeout` until the log has `count` lines starting with `prefix`.
    bool waitForLog(const std::string& prefix, std::size_t count,
                    std::chrono::milliseconds timeout) const;
    // Waits up to `timeout` until every host that opened the port has closed it. The emulator
    // logs a close once it has taken all that host wrote: after this its log and dumps hold
    // everything the hosts sent.
    bool waitForHostsGone(std::chrono::milliseconds timeout) const;
    // The contents of a file in the work directory (e.g. "dump/sram.bin"); empty if missing.
    std::vector<unsigned char> readFile(const std::string& relativePath) const;

    // Waits up to `timeout` for the emulator to end by itself. Returns its wait status (as from
    // waitpid: use WIFEXITED / WEXITSTATUS) or nullopt if it is still running.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Sends SIGTERM unless the emulator has already ended, reaps it and returns its wait status
    // (SIGKILL after 10 s if it does not end).
    int stop();

private:
    TempDir workDir_{"dovrik-sim"};
    std::unique_ptr<ChildProcess> process_; // after workDir_: ends before the folder goes
    std::string error_;
    std::string slavePath_;
    std::string workDirPath_;
    std::string logPath_;
    std::string dumpDir_;
};

} // namespace test_support
