#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace test_support {

// The system call a thread of this process sleeps in, as the kernel shows it
// (/proc/self/task/TID/syscall): its number and its arguments. A wait for "the thread is
// asleep" asks the kernel rather than a clock, so no load on the machine can fake it.
struct SleepingCall {
    long number = -1;
    std::vector<unsigned long long> arguments;
};

// Nothing when the thread is not asleep (state S) in a system call: running, gone, or stopped.
std::optional<SleepingCall> SleepingIn(pid_t tid);

} // namespace test_support
