#pragma once

// The version block's values, shared by res::Version() and the Windows resource script (which
// can read only #define lines).
#define TOLVANE_VERSION_NUMBERS 2, 0, 0, 0
#define TOLVANE_COMPANY_NAME "Qvex"
#define TOLVANE_FILE_DESCRIPTION "Qvex Firmware Updater"
#define TOLVANE_FILE_VERSION "2.0.0.0"
#define TOLVANE_INTERNAL_NAME "Tolvane.exe"
#define TOLVANE_ORIGINAL_FILENAME "Tolvane.exe"
#define TOLVANE_PRODUCT_NAME "Qvex Firmware Updater"
#define TOLVANE_PRODUCT_VERSION "2.0.0.0"
