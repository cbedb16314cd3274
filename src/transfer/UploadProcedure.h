#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "transfer/ImageFile.h"
#include "transfer/UploadLink.h"

// The opening and the endings that the SRAM and the QSPI procedures share: the image is loaded
// and checked, the packet cleared, progress starts at 20.0; each ending sets the progress, serves
// the window, releases the image and prints its trace line.
class UploadProcedure {
public:
    // The trace line of each ending.
    struct EndingTraces {
        const char* success;
        const char* failure;
        const char* fileFailure;
    };

    // The device's pause before it takes data.
    static constexpr std::chrono::milliseconds kSettleDelay{500};

    UploadProcedure(const UploadSetup& setup, ImageTarget target, EndingTraces traces);

    // Loads the image (the loader shows its own message on a refusal) and tells the link what
    // was loaded, or why the file could not be read; then clears the packet and starts the
    // progress at 20.0. False when the image was not loaded.
    bool Open();
    // Valid after Open returned true, until an ending.
    const ImageFile& Image() const { return *image_; }

    // What each block adds to the progress: 980.0 spread over the blocks of blockSize that the
    // download length holds, all of it when it holds none.
    float ProgressStep(std::uint32_t blockSize) const;
    void Advance(float step);

    int Succeed();    // 1
    int Fail();       // 0: an answer was negative or missing, or the link went away
    int FailOnFile(); // -1: the image did not load

private:
    int End(float progress, const char* trace, int result);

    const UploadSetup& setup_;
    ImageTarget target_;
    EndingTraces traces_;
    std::optional<ImageFile> image_;
};
