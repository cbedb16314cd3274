#include "diagnosis/PortHolderNames.h"

namespace cli {

// Windows tells no program which process holds a COM port.
std::string PortHolderNames(const std::string&) {
    return {};
}

} // namespace cli
