/*
 * Tells pseudo-terminal masters and slaves by device number alone, without touching a device.
 */
#include "platform/serial/PseudoTerminal.h"

namespace platform {

namespace {
constexpr unsigned kTtyAuxMajor = 5; // minor 2 is /dev/ptmx
constexpr unsigned kPtmxMinor = 2;
constexpr unsigned kBsdMasterMajor = 2;
constexpr unsigned kBsdSlaveMajor = 3;
constexpr unsigned kUnix98MasterFirst = 128;
constexpr unsigned kUnix98SlaveFirst = 136;
constexpr unsigned kUnix98Majors = 8;
} // namespace

bool IsPseudoTerminalMaster(unsigned major, unsigned minor) {
    // Major 5 also holds /dev/tty and /dev/console, so only there does the minor decide; Unix98
    // masters span 128 to 135.
    return (major == kTtyAuxMajor && minor == kPtmxMinor) || major == kBsdMasterMajor ||
           (major >= kUnix98MasterFirst && major < kUnix98MasterFirst + kUnix98Majors);
}

bool IsPseudoTerminalSlave(unsigned major) {
    // Unix98 slaves span 136 to 143.
    return major == kBsdSlaveMajor ||
           (major >= kUnix98SlaveFirst && major < kUnix98SlaveFirst + kUnix98Majors);
}

} // namespace platform
