#include "cli/upload/PortWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "cli/ports/PortSelector.h"
#include "diagnosis/StopSignals.h"
#include "platform/UniqueFd.h"
#include "platform/serial/SerialDevice.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// A new entry, a renamed one (udev makes its links under a temporary name), a change of owner
// or mode (udev gives a new node its group after the kernel made it), a folder going away.
constexpr std::uint32_t kWatched =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The deepest folder that exists on the way to path's folder: the place where the next step
// towards it will appear.
fs::path NearestFolder(const fs::path& path) {
    fs::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    while (!fs::is_directory(folder, error) && folder.has_relative_path()) {
        folder = folder.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
    }
    return folder;
}

// The folders whose changes may bring the port: its own (or the nearest that exists) and, for a
// link that leads nowhere yet, its target's.
std::vector<fs::path> FoldersFor(const std::string& port) {
    if (IsUsbSelector(port)) {
        return {"/dev"}; // the kernel makes the node once sysfs knows the device's identity
    }
    const fs::path path = platform::ResolvePortPath(port);
    std::vector<fs::path> folders{NearestFolder(path)};
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        const fs::path target = fs::read_symlink(path, error);
        if (!error) {
            folders.push_back(
                NearestFolder(target.is_absolute() ? target : path.parent_path() / target));
        }
    }
    return folders;
}

// The node the port comes to now; nothing when it is not there. A malformed selector is there:
// nothing can be waited for, and the upload says what is wrong with it.
std::optional<std::string> NodeOf(const std::string& port) {
    if (IsUsbSelector(port)) {
        const std::optional<UsbSelector> selector = ParseUsbSelector(port);
        if (!selector) {
            return port;
        }
        for (const platform::PortIdentity& identity : IdentifySystemPorts()) {
            if (selector->matches(identity)) {
                return identity.devNode;
            }
        }
        return std::nullopt;
    }
    const std::string path = platform::ResolvePortPath(port);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return path;
}

// A node udev has not given its group yet refuses this user for a moment.
bool Usable(const std::string& node) {
    return ::access(node.c_str(), R_OK | W_OK) == 0 || errno != EACCES;
}

} // namespace

PortWaitEnd WaitForPort(const std::string& port, std::chrono::seconds limit,
                        const std::function<void()>& waiting) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    const platform::UniqueFd changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const platform::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (changes.get() < 0 || wake.get() < 0) {
        return {PortWaitEnd::Kind::Failed, 0, errno};
    }
    // No other thread runs yet: the stop signals are taken here, as the upload takes them.
    StopSignals signals([&wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake.get(), &one, sizeof one);
    });
    for (bool first = true;; first = false) {
        // Watch first, then look: a port that comes in between still wakes the wait.
        bool watching = false;
        int watchError = 0;
        for (const fs::path& folder : FoldersFor(port)) {
            if (::inotify_add_watch(changes.get(), folder.c_str(), kWatched) >= 0) {
                watching = true;
            } else {
                watchError = errno;
            }
        }
        if (const int signal = signals.received(); signal != 0) {
            return {PortWaitEnd::Kind::Stopped, signal, 0};
        }
        const std::optional<std::string> node = NodeOf(port);
        if (node && Usable(*node)) {
            return {};
        }
        if (first) {
            waiting();
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // A port that is there but refuses this user: the upload says why.
            return node ? PortWaitEnd{} : PortWaitEnd{PortWaitEnd::Kind::TimedOut, 0, 0};
        }
        if (!watching) {
            return {PortWaitEnd::Kind::Failed, 0, watchError};
        }
        std::array<pollfd, 2> fds{{{changes.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) {
            return {PortWaitEnd::Kind::Failed, 0, errno};
        }
        // What changed does not matter: the port is looked for again.
        alignas(inotify_event) std::array<char, 4096> events{};
        while (::read(changes.get(), events.data(), events.size()) > 0) {
        }
    }
}

} // namespace cli
