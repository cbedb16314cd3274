#pragma once

namespace platform {

// Linux's pseudo-terminals by device number (Documentation/admin-guide/devices.txt). A master
// (/dev/ptmx, /dev/ptyXX) has no device behind it: opening /dev/ptmx makes a new terminal
// that nothing listens on, so it is never taken for a port.
bool IsPseudoTerminalMaster(unsigned major, unsigned minor);
bool IsPseudoTerminalSlave(unsigned major);

} // namespace platform
