/*
 * Exposes the version macros as one constant record.
 */
#include "res/Version.h"

#include "res/VersionText.h"

namespace res {

const VersionInfo& Version() {
    // Filled by position: swapping two values would still compile.
    static constexpr VersionInfo info{
        TOLVANE_COMPANY_NAME,    TOLVANE_FILE_DESCRIPTION,  TOLVANE_FILE_VERSION,
        TOLVANE_INTERNAL_NAME,   TOLVANE_ORIGINAL_FILENAME, TOLVANE_PRODUCT_NAME,
        TOLVANE_PRODUCT_VERSION,
    };
    return info;
}

} // namespace res
