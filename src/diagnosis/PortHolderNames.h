#pragma once

#include <string>

namespace cli {

// The other programs that hold the port at path open, as the doctor names them: "minicom (pid
// 4242)", several joined by ", "; empty when none can be seen (or the system cannot tell, as on
// Windows). The program on a pseudo-terminal's other side (dovrik-sim) is left out: it serves
// the port rather than competing for it.
std::string PortHolderNames(const std::string& path);

} // namespace cli
