// The image loader, the header parser and the regions over any file: the input is the file.
// Whatever the loader accepts, every region and block the uploads would send lies inside the
// payload; the address sanitizer checks each byte the CRC reads.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "MemoryImageReader.h"
#include "platform/Trace.h"
#include "protocol/Crc32.h"
#include "protocol/ImageHeader.h"
#include "protocol/UpdatePacket.h"
#include "transfer/ImageFile.h"
#include "transfer/Regions.h"

namespace {

// Aborting makes the fuzzer report the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Makes the packets in upload order without sending them: one load packet for SRAM; for QSPI, each
// region's phase packet, blocks and loop exit, then one final packet. The same packet object is
// refilled throughout.
void SendAsTheUploadsWould(const ImageFile& image, ImageTarget target) {
    Require(image.size == image.dwn_length + ImageHeader::kSize);
    Require(image.payload.size() == image.dwn_length);
    const Crc32 crc;
    UpdatePacket packet{};
    if (target == ImageTarget::Sram) {
        for (const PayloadRange& piece : SramPieces(image)) {
            // Widened before adding, because a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would give
            // 0x10 and pass.
            Require(std::uint64_t{piece.offset} + piece.size <= image.payload.size());
            RangeCrc(crc, image.payload, piece);
        }
        FillSramLoadPacket(packet, image, crc);
        return;
    }
    for (const QspiRegion& region : QspiRegions(image)) {
        Require(std::uint64_t{region.bytes.offset} + region.bytes.size <= image.payload.size());
        FillQspiPhasePacket(packet, region);
        for (const QspiBlock& block : QspiBlocks(region)) {
            FillQspiBlockPacket(packet, block, image.payload, crc);
        }
        FillQspiLoopExitPacket(packet);
    }
    FillQspiFinalPacket(packet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static's initializer runs once, on the first input, and the silent sink it installs
    // stays for all later ones.
    static const platform::TraceSink muted = [] {
        platform::SetTraceSink([](std::string_view) {});
        return platform::TraceSink{};
    }();
    const std::span<const std::uint8_t> bytes(data, size);

    // The size check is what first() requires. Parsing and encoding must reproduce the header
    // bytes exactly, even for a header the loader would refuse.
    if (size >= ImageHeader::kSize) {
        const auto head = bytes.first<ImageHeader::kSize>();
        const auto encoded = ImageHeader::Parse(head).Encode();
        Require(std::equal(encoded.begin(), encoded.end(), head.begin()));
    }
    // Each target gets its own reader and load of the same bytes; a refused image is a normal
    // outcome.
    for (const ImageTarget target : {ImageTarget::Sram, ImageTarget::Qspi}) {
        MemoryImageReader reader(bytes);
        SilentOwner owner;
        const auto image = LoadImageFile(reader, "fuzz.img", target, owner);
        if (image) {
            SendAsTheUploadsWould(*image, target);
        }
    }
    return 0;
}
