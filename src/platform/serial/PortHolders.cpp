/*
 * Finds which processes hold given ports open by comparing file identities. Each node is reduced
 * to a FileKey once, then a single walk of procRoot reduces each process's open files to the same
 * keys and matches them against all nodes. For a port that is a pseudo-terminal slave, the
 * matching process's descriptors are checked again for the terminal's master. Filesystem errors do
 * not throw: they end a walk or skip an entry, and unreadable processes are counted in the result.
 */
#include "platform/serial/PortHolders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// /dev/ptmx (also /dev/pts/ptmx) makes masters; Unix98 slaves have majors 136 to 143, 256
// terminals each (Documentation/admin-guide/devices.txt).
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;

// The whole name must parse as a number: "1234" gives 1234, while "self" and "12x" give none,
// which filters out procRoot's other entries.
std::optional<pid_t> PidOf(const fs::path& dir) {
    const std::string name = dir.filename().string();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (name.empty() || error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return pid;
}

// If the process has ended and its file cannot be read, the name comes back empty.
std::string CommandName(const fs::path& processDir) {
    std::ifstream in(processDir / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// What makes two opens the same port: the device number for character devices, otherwise the
// file itself.
struct FileKey {
    // Part of the comparison, so that a terminal's device number never equals the file system
    // number of an ordinary file.
    bool device = false;
    dev_t id = 0;
    ino_t inode = 0;

    static std::optional<FileKey> of(const std::string& path) {
        struct stat st {};
        // stat follows links, so a stable link to a port and a process's fd link both yield the
        // key of the file they lead to.
        if (::stat(path.c_str(), &st) != 0) {
            return std::nullopt;
        }
        if (S_ISCHR(st.st_mode)) {
            // The inode stays 0 because one device may have several nodes, each with its own
            // inode.
            return FileKey{true, st.st_rdev, 0};
        }
        return FileKey{false, st.st_dev, st.st_ino};
    }
    bool operator==(const FileKey&) const = default;
};

// The index of the pseudo-terminal whose slave key is, or none for any other file.
std::optional<unsigned> PtyIndex(const FileKey& key) {
    if (!key.device) {
        return std::nullopt;
    }
    const unsigned major = ::major(key.id);
    if (major < kPtySlaveFirstMajor || major >= kPtySlaveFirstMajor + kPtySlaveMajors) {
        return std::nullopt;
    }
    // Each major covers 256 terminals: major 137, minor 4 is (137 - 136) * 256 + 4 = 260.
    return (major - kPtySlaveFirstMajor) * kMinorsPerMajor + ::minor(key.id);
}

bool IsPtmx(const FileKey& key) {
    return key.device && ::major(key.id) == kPtmxMajor && ::minor(key.id) == kPtmxMinor;
}

// Whether a master's descriptor belongs to the terminal index: its fdinfo names it.
bool IsMasterOf(const fs::path& fdinfo, unsigned index) {
    std::ifstream in(fdinfo);
    const std::string wanted = "tty-index:\t" + std::to_string(index);
    for (std::string line; std::getline(in, line);) {
        // The whole line is compared, so index 1 does not match a line for index 12.
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<PortHolders> FindPortHolders(const std::vector<std::string>& nodes,
                                         const std::string& procRoot) {
    // Sized up front so that results line up with nodes; a node that cannot be resolved keeps its
    // place with no holders.
    std::vector<PortHolders> found(nodes.size());
    std::vector<std::optional<FileKey>> ports;
    for (const std::string& node : nodes) {
        ports.push_back(FileKey::of(node));
    }
    // With nothing to look for, the walk is skipped, and unknown stays false although no process
    // was seen.
    if (std::none_of(ports.begin(), ports.end(), [](const auto& key) { return key.has_value(); })) {
        return found;
    }
    std::error_code ec;
    bool anyProcess = false;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<pid_t> pid = PidOf(it->path());
        if (!pid) {
            continue;
        }
        // Set before the fd directory is checked: even a process that may not be read proves that
        // procRoot lists processes.
        anyProcess = true;
        std::error_code fdError;
        fs::directory_iterator fds(it->path() / "fd", fdError);
        if (fdError) {
            // A process that ended meanwhile is no holder; one we may not look into may be.
            if (fdError == std::errc::permission_denied) {
                // The unreadable process could hold any of the ports, so it counts against every
                // node.
                for (PortHolders& each : found) {
                    ++each.hidden;
                }
            }
            continue;
        }
        // The process's open files that have a path, with the descriptor each came from.
        std::vector<std::pair<FileKey, fs::path>> files;
        for (fs::directory_iterator fdEnd; !fdError && fds != fdEnd; fds.increment(fdError)) {
            // Sockets, pipes and anonymous inodes ("socket:[123]") are no ports: no stat for them.
            char target[2] = {};
            // Only the first character matters, so a truncated target is enough; readlink adds no
            // terminator and none is needed.
            if (::readlink(fds->path().c_str(), target, sizeof target) <= 0 || target[0] != '/') {
                continue;
            }
            if (const std::optional<FileKey> file = FileKey::of(fds->path().string())) {
                // The link's file name is the descriptor number, which also names its entry under
                // fdinfo.
                files.emplace_back(*file, fds->path().filename());
            }
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // Asking whether any file matches gives one entry per process, however many
            // descriptors it has on the port.
            if (!ports[i] || std::none_of(files.begin(), files.end(), [&](const auto& file) {
                    return file.first == *ports[i];
                })) {
                continue;
            }
            // Reached only by processes with the port itself open; one that holds just the master
            // is not listed.
            const std::optional<unsigned> ptyIndex = PtyIndex(*ports[i]);
            const bool ownsTerminal =
                ptyIndex && std::any_of(files.begin(), files.end(), [&](const auto& file) {
                    // Every master shares the ptmx device number, so the key alone cannot tell
                    // which terminal it serves; fdinfo is read only for those.
                    return IsPtmx(file.first) &&
                           IsMasterOf(it->path() / "fdinfo" / file.second, *ptyIndex);
                });
            found[i].holders.push_back({{*pid, CommandName(it->path())}, ownsTerminal});
        }
    }
    for (PortHolders& each : found) {
        each.unknown = !anyProcess;
        // Directory order is not relied on; sorting gives the promised order by process id.
        std::sort(
            each.holders.begin(), each.holders.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.process.pid < b.process.pid; });
    }
    return found;
}

PortHolders FindPortHolders(const std::string& node, const std::string& procRoot) {
    // One node always yields one result, so front() has an element.
    return FindPortHolders(std::vector<std::string>{node}, procRoot).front();
}

std::vector<ProcessName> ListProcesses(const std::string& procRoot) {
    std::vector<ProcessName> processes;
    std::error_code ec;
    // A procRoot that cannot be opened gives an empty list, and an error midway keeps the
    // processes read so far.
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        if (const std::optional<pid_t> pid = PidOf(it->path())) {
            processes.push_back({*pid, CommandName(it->path())});
        }
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessName& a, const ProcessName& b) { return a.pid < b.pid; });
    return processes;
}

} // namespace platform
