#pragma once

#include <cstdint>

namespace platform {

// Bit rate of an open tty through termios2, so that any rate the driver accepts can be set, not
// only the Bxxx constants. Kept apart because the kernel's termios2 declarations clash with
// <termios.h>; this header includes neither.

// Sets input and output rate to baud. Returns 0, an errno value, or EINVAL when the driver
// reports back a rate more than 2 % away from baud (it refused or could not come close).
int SetLineSpeed(int fd, std::uint32_t baud);

// The output rate the driver reports. Returns 0 or an errno value.
int GetLineSpeed(int fd, std::uint32_t& baud);

} // namespace platform
