/*
 * Looks up string literals by id, so returned views stay valid throughout.
 */
#include "res/StringTable.h"

#include "res/Resource.h"

namespace res {

std::string_view LoadResString(int id) {
    switch (id) {
    case IDS_ABOUTBOX:
        return "Tolvane Info(&A)...";
    default:
        return {};
    }
}

} // namespace res
