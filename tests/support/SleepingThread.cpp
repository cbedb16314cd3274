#include "support/SleepingThread.h"

#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

std::optional<SleepingCall> SleepingIn(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream statFile(task + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(statFile), {}};
    // The state follows the command name, which is in parentheses and may hold any byte.
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') {
        return std::nullopt;
    }
    // "NUMBER ARG1 ... ARG6 SP PC" in hexadecimal after the number, or "running".
    std::ifstream callFile(task + "/syscall");
    SleepingCall call;
    if (!(callFile >> call.number)) {
        return std::nullopt;
    }
    std::string field;
    while (callFile >> field) {
        call.arguments.push_back(std::stoull(field, nullptr, 16));
    }
    return call;
}

} // namespace test_support
