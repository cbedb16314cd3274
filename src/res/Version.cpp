#include "res/Version.h"

namespace res {

const VersionInfo& Version() {
    static constexpr VersionInfo info{
        "Qvex",    "Qvex Firmware Updater", "2.0.0.0", "Tolvane.exe", "Tolvane.exe",
        "Qvex Firmware Updater", "2.0.0.0",
    };
    return info;
}

} // namespace res
