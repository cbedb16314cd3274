/*
 * Starts the emulator as a child process with its log and dump inside a work directory of its own,
 * and learns the serial port path from its first output line. Everything later is observed through
 * the log file, which is read afresh on each call, so no parsed state can go stale. A failed start
 * leaves a message in error_ and no port path. process_ stays null if the work directory could not
 * be made, which the calls that use it afterwards allow for.
 */
#include "support/SimProcess.h"

#include "support/Eventually.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test_support {

SimProcess::SimProcess(const std::vector<std::string>& args,
                       std::chrono::milliseconds startTimeout) {
    // The environment can name another emulator; an empty value counts as unset.
    const char* binary = std::getenv("DOVRIK_SIM_BIN");
    if (binary == nullptr || *binary == '\0')
        binary = DOVRIK_SIM_DEFAULT_BIN;
    if (!workDir_.ok()) {
        error_ = "no work directory could be made";
        return;
    }
    workDirPath_ = workDir_.path().string();
    logPath_ = workDirPath_ + "/sim.log";
    dumpDir_ = workDirPath_ + "/dump";

    std::vector<std::string> all{binary, "--log", logPath_, "--dump", dumpDir_};
    // The caller's arguments follow the log and dump options.
    all.insert(all.end(), args.begin(), args.end());
    ChildOptions options;
    options.stderrInherited = true;
    options.splitReport = false;
    process_ = std::make_unique<ChildProcess>(binary, all, options);
    if (!process_->started()) {
        error_ = process_->error();
        return;
    }
    // The first line is the port path; the emulator prints nothing after it.
    const bool printed = process_->waitForOutput(
        [](const std::string& out, const std::string&) {
            // Wait for the line end, not just for some output, or a path that arrives in pieces
            // would be cut short.
            return out.find('\n') != std::string::npos;
        },
        startTimeout);
    if (printed) {
        const std::string& out = process_->out();
        slavePath_ = out.substr(0, out.find('\n'));
        return;
    }
    // Asked before stop(), which would end the emulator and hide whether it had already ended by
    // itself.
    error_ = process_->waitExit(std::chrono::milliseconds(0))
                 ? "dovrik-sim ended before printing its port path"
                 : "dovrik-sim printed no port path in time";
    stop();
}

SimProcess::~SimProcess() {
    // This also runs after a failed start that has already called stop(), so stop() must bear
    // being called twice.
    stop();
}

std::string SimProcess::log() const {
    // A log that does not exist yet reads as empty, so callers may look before the emulator has
    // written anything.
    std::ifstream in(logPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SimProcess::logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<SimEvent> SimProcess::events() const {
    std::vector<SimEvent> events;
    // "host event=open" becomes the name "host" and the field event with the value "open". Only
    // the first "=" of a word splits it, and words without one are kept only in the whole line.
    for (std::string& line : logLines()) {
        SimEvent event;
        std::istringstream words(line);
        words >> event.name;
        for (std::string word; words >> word;) {
            const auto eq = word.find('=');
            if (eq != std::string::npos)
                event.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        // The line is moved only now, after its words have been taken.
        event.line = std::move(line);
        events.push_back(std::move(event));
    }
    return events;
}

bool SimProcess::waitForLog(const std::string& prefix, std::size_t count,
                            std::chrono::milliseconds timeout) const {
    // Counts from the start of the log, not from this call: to wait for one more line, ask for the
    // number already there plus one.
    return Eventually(
        [&] {
            std::size_t found = 0;
            for (const std::string& line : logLines())
                found += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return found >= count;
        },
        timeout, logChanges());
}

bool SimProcess::waitForHostsGone(std::chrono::milliseconds timeout) const {
    // The opens logged at this moment set the goal: after 2 opens it waits for 2 closes in all,
    // and with none it returns true at once. A host that opens the port later is not waited for.
    std::size_t opens = 0;
    for (const std::string& line : logLines())
        opens += line.rfind("host event=open", 0) == 0 ? 1 : 0;
    return waitForLog("host event=close", opens, timeout);
}

std::vector<unsigned char> SimProcess::readFile(const std::string& relativePath) const {
    std::ifstream in(workDirPath_ + "/" + relativePath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

std::optional<int> SimProcess::waitExit(std::chrono::milliseconds timeout) {
    return process_ ? process_->waitExit(timeout) : std::nullopt;
}

int SimProcess::stop() {
    return process_ ? process_->stop() : -1;
}

} // namespace test_support
