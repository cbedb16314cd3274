/*
 * Carries the image through one upload run, from loading to release. Open must return true before
 * the image or the step size is used. Every ending goes through End, which drops the image, so
 * neither may be used afterwards.
 */
#include "transfer/UploadProcedure.h"

#include "platform/Trace.h"
#include "protocol/UpdatePacket.h"

UploadProcedure::UploadProcedure(const UploadSetup& setup, ImageTarget target, EndingTraces traces)
    : setup_(setup), target_(target), traces_(traces) {}

bool UploadProcedure::Open() {
    int readError = 0;
    image_ = LoadImageFile(setup_.imagePath, target_, setup_.owner, readError);
    if (!image_) {
        if (readError != 0) {
            setup_.link.ImageUnreadable(readError);
        }
        return false;
    }
    // The link hears of the image before the packet is cleared and before progress moves.
    setup_.link.ImageLoaded(*image_, target_);
    setup_.packet = UpdatePacket{};
    setup_.link.SetProgress(20.0f);
    setup_.link.PumpMessages();
    return true;
}

float UploadProcedure::ProgressStep(std::uint32_t blockSize) const {
    const std::uint32_t downloadLength = image_->dwn_length;
    // A 10000-byte download in blocks of 4096 gives 10000 / 4096 = 2, so 490.0 a block; below one
    // block the quotient would be 0 and the division infinite.
    return downloadLength < blockSize ? 980.0f
                                      : 980.0f / static_cast<float>(downloadLength / blockSize);
}

void UploadProcedure::Advance(float step) {
    setup_.link.SetProgress(setup_.link.Progress() + step);
}

int UploadProcedure::Succeed() {
    return End(1000.0f, traces_.success, 1);
}

int UploadProcedure::Fail() {
    return End(0.0f, traces_.failure, 0);
}

int UploadProcedure::FailOnFile() {
    return End(0.0f, traces_.fileFailure, -1);
}

int UploadProcedure::End(float progress, const char* trace, int result) {
    setup_.link.SetProgress(progress);
    setup_.link.PumpMessages();
    image_.reset();
    platform::TracePrintf("%s", trace);
    return result;
}
