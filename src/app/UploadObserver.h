#pragma once

#include <cstddef>

#include "protocol/Response.h"
#include "transfer/ImageFile.h"

// Watches an upload on the line as it runs, for a caller that reports it (the command line's
// progress, summary and events). Every call comes on the dialog's thread, inside the upload;
// none may block or touch the dialog. Nothing of the trace or the wire changes with it.
class UploadObserver {
public:
    virtual ~UploadObserver() = default;

    // The image the upload sends has been loaded and checked, before anything is sent: the
    // upload's figures come from it (valid for the length of the call).
    virtual void ImageLoaded(const ImageFile& image, ImageTarget target) = 0;
    // The image file could not be opened or read (an errno value); its box has been shown.
    virtual void ImageUnreadable(int error) = 0;
    // The line took these bytes of a packet or of data.
    virtual void Written(std::size_t bytes) = 0;
    // The wait for an answer ended: acknowledged or not, with the bytes as the wait left them.
    virtual void Answered(const Response& answer, bool acknowledged) = 0;
};
