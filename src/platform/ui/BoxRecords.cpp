/*
 * Turns a back end's short-lived request into a record that owns its strings and filters, because
 * the request holds only views into the caller's memory.
 */
#include "platform/ui/BoxRecords.h"

namespace platform::ui {

MessageBoxRecord MessageBoxRecord::Of(const MessageBoxRequest& request) {
    // Initialisers go by position, so they must follow the fields' order in the header.
    return MessageBoxRecord{request.owner,
                            std::string(request.text),
                            std::string(request.caption),
                            request.type,
                            0,
                            {},
                            {}};
}

FileDialogRecord FileDialogRecord::Of(const FileDialogRequest& request) {
    // The nullopt is the answer, still open; the last two are title and nativeFilter, which the
    // request doesn't have.
    return FileDialogRecord{request.owner,
                            request.open,
                            std::string(request.defaultExtension),
                            std::string(request.initialFileName),
                            std::vector<FileFilter>(request.filters.begin(), request.filters.end()),
                            request.filterIndex,
                            request.flags,
                            std::nullopt,
                            std::string(request.initialDirectory),
                            {},
                            {}};
}

} // namespace platform::ui
