#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "platform/MessageBox.h"
#include "protocol/Response.h"

class Crc32;
struct ImageFile;
struct UpdatePacket;
enum class ImageTarget;

// What an upload procedure asks of whoever runs it: the main dialog over the serial link, or a
// test. The procedure decides what goes out and when; the link carries it and answers.
class UploadLink {
public:
    virtual ~UploadLink() = default;

    // The image this upload sends has been loaded and checked; nothing has been sent yet. What
    // the procedure sends comes from these bytes and no others, so whatever reports the upload
    // takes its figures from here. Valid for the length of the call.
    virtual void ImageLoaded(const ImageFile& image, ImageTarget target) = 0;
    // The image file could not be opened or read: error is the errno value (see LoadImageFile);
    // the loader has shown its box.
    virtual void ImageUnreadable(int error) = 0;

    // True while the procedure may write: the port is open, and neither Disconnect nor the
    // close command has been handled since the upload began.
    virtual bool LinkUsable() const = 0;
    // Forgets every byte received so far, the part of an answer already assembled included, and
    // disarms and clears the response latch: nothing received before this can answer the byte
    // written next.
    virtual void DiscardStaleAnswers() = 0;
    // Writes bytes of the upload and returns once they have left the host (a serial line's
    // driver has sent them). False when the line could not take them; the next AwaitResponse then
    // returns 0 at once.
    virtual bool WriteToDevice(std::span<const std::uint8_t> bytes) = 0;
    // Arms (or disarms) the response latch: from now on received bytes make up the answer.
    virtual void ExpectResponse(bool expect) = 0;
    // Waits for the answer to the block just written, at most the response time-out, serving
    // the window meanwhile. Returns non-zero when a complete answer acknowledged the block;
    // answer holds the bytes as the wait left them.
    virtual int AwaitResponse(Response& answer) = 0;
    // The device's pause before data: the window is not served meanwhile.
    virtual void Settle(std::chrono::milliseconds delay) = 0;

    virtual float Progress() const = 0;
    virtual void SetProgress(float value) = 0;
    // Serves the window's queued messages and returns.
    virtual void PumpMessages() = 0;
    // The final packet, which ends the upload on the device, has been written.
    virtual void FinalPacketWritten() = 0;
};

// What one run of an upload procedure works with.
struct UploadSetup {
    UploadLink& link;
    platform::MessageBoxOwner& owner; // owns the loader's message boxes
    std::string imagePath;
    UpdatePacket& packet; // the port's update packet record, cleared by each upload
    const Crc32& crc;
};
