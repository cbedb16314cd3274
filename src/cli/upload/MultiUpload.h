#pragma once

#include <poll.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/terminal/QueuedOutput.h"
#include "cli/upload/UploadOutput.h"
#include "cli/upload/UploadTable.h"
#include "platform/UniqueFd.h"

namespace cli {

// `tolvane upload` with several ports: one child process per port, each a single-port upload of
// the same image with the same options, all at once.
struct MultiUploadJob {
    std::vector<std::string> ports;   // as given: names, paths or USB selectors
    std::vector<std::string> options; // for every child besides --port and the output options
    std::string image;
    UploadOutputOptions output;
};

// What a port's lines are prefixed with: the name under /dev ("ttyUSB0", "pts/3"), anything
// else as given.
std::string PortLabel(const std::string& port);

// The first of ports that names the same device as one before it, or an empty string. resolve
// gives each port's device (a path, links followed where they can be).
std::string RepeatedPort(const std::vector<std::string>& ports,
                         const std::function<std::string(const std::string&)>& resolve);

// Single-port uploads in child processes of their own, started at any time and run at once
// (RunMultiUpload, the flashing station). Each line a child writes goes out whole, prefixed
// "LABEL: ": its trace to trace (null: nowhere), its messages to standard error, and with --json
// its events to events with the child's fields added; without --json and --quiet its progress
// is a prefixed line on standard error at every 10 %. One thread starts, reads and reaps them.
class UploadChildren {
public:
    UploadChildren(const UploadOutputOptions& output, QueuedOutput* trace, QueuedOutput& events)
        : output_(output), trace_(trace), events_(events) {}
    UploadChildren(const UploadChildren&) = delete;
    UploadChildren& operator=(const UploadChildren&) = delete;

    // Starts `tolvane upload --port PORT OPTIONS... IMAGE` with the output options; fields
    // (an object) are added to each of its JSON events. 0 and the child's id in id, or the
    // errno value of a start that failed (nothing runs then).
    int start(const std::string& port, const std::string& label,
              const std::vector<std::string>& options, const std::string& image,
              nlohmann::json fields, std::size_t& id);
    // Appends the descriptors to wait on; read() takes them back from the same place.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Passes on what the descriptors polled from first on hold.
    void read(const std::vector<pollfd>& fds, std::size_t first);
    // Sends signal to every child running.
    void signalAll(int signal) const;
    std::size_t running() const { return children_.size(); }

    struct Ended {
        std::size_t id = 0;
        PortResult result;
    };
    // The children whose streams have all ended, waited for: their results, their exit status
    // from how they ended (128 + N for signal N).
    std::vector<Ended> reap();

private:
    // A child's descriptors, in the order they are read: its standard output (JSON events), its
    // standard error, and the trace, written to descriptor 3.
    enum Stream : std::size_t { kEvents, kErrors, kTrace, kStreams };
    struct Child {
        std::size_t id = 0;
        pid_t pid = -1;
        std::array<platform::UniqueFd, kStreams> fds;
        std::array<std::string, kStreams> pending; // the unfinished line of each stream
        int reportedStep = 0;
        nlohmann::json fields;
        PortResult result;
    };

    void drain(Child& child, Stream stream);
    void line(Child& child, Stream stream, const std::string& text);
    void event(Child& child, const std::string& text);

    const UploadOutputOptions& output_;
    QueuedOutput* trace_;
    QueuedOutput& events_;
    std::vector<Child> children_;
    std::size_t nextId_ = 0;
};

// Runs the uploads (UploadChildren): the trace to standard output (or the --trace file), the
// events to standard output with a "port" field added. A table of the results follows on
// standard error. SIGINT, SIGTERM and SIGHUP are passed on to every child. Returns WorstStatus
// of the results.
int RunMultiUpload(const MultiUploadJob& job);

} // namespace cli
