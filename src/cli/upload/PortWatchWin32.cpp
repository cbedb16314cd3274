#include "cli/upload/PortWatch.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "cli/ports/PortSelector.h"
#include "diagnosis/StopSignals.h"
#include "platform/serial/PortList.h"

namespace cli {

namespace {

// How often the port list is looked at: Windows has no notice of a new port that a console
// program can wait on without a window, so the wait looks four times a second.
constexpr std::chrono::milliseconds kLookEvery{250};

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool PortPresent(const std::string& port) {
    if (IsUsbSelector(port)) {
        const std::optional<UsbSelector> selector = ParseUsbSelector(port);
        // A malformed selector cannot be waited for: the upload says what is wrong with it.
        if (!selector) {
            return true;
        }
        const std::vector<platform::PortIdentity> ports = IdentifySystemPorts();
        return std::any_of(ports.begin(), ports.end(),
                           [&](const auto& identity) { return selector->matches(identity); });
    }
    std::string_view name = port;
    if (name.starts_with("\\\\.\\")) {
        name.remove_prefix(4);
    }
    const std::vector<std::string> names = platform::ListSerialPorts();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& listed) { return SameName(listed, name); });
}

} // namespace

PortWaitEnd WaitForPort(const std::string& port, std::chrono::seconds limit,
                        const std::function<void()>& waiting) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::mutex mutex;
    std::condition_variable stopped;
    StopSignals signals([&] {
        const std::lock_guard lock(mutex);
        stopped.notify_all();
    });
    for (bool first = true;; first = false) {
        if (const int signal = signals.received(); signal != 0) {
            return {PortWaitEnd::Kind::Stopped, signal, 0};
        }
        if (PortPresent(port)) {
            return {};
        }
        if (first) {
            waiting();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return {PortWaitEnd::Kind::TimedOut, 0, 0};
        }
        std::unique_lock lock(mutex);
        stopped.wait_until(lock, std::min(now + kLookEvery, deadline),
                           [&] { return signals.received() != 0; });
    }
}

} // namespace cli
