// The image builder over any parts: whatever it builds, the loader accepts for its target, with
// the parts' bytes as the payload. Input: a flags byte (bit 0 QSPI, bit 1 PKA and header blocks,
// bit 2 an explicit app_length), app_length (4 bytes), the two block sizes (2 bytes each), then
// the blocks' bytes and the application.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "MemoryImageReader.h"
#include "platform/Trace.h"
#include "protocol/ImageHeader.h"
#include "transfer/ImageBuilder.h"
#include "transfer/ImageFile.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Takes up to count bytes from the front of input.
std::span<const std::uint8_t> Take(std::span<const std::uint8_t>& input, std::size_t count) {
    const std::span<const std::uint8_t> taken = input.first(std::min(count, input.size()));
    input = input.subspan(taken.size());
    return taken;
}

std::uint32_t Number(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = value << 8 | byte;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::TraceSink muted = [] {
        platform::SetTraceSink([](std::string_view) {});
        return platform::TraceSink{};
    }();
    std::span<const std::uint8_t> input(data, size);
    const std::uint32_t flags = Number(Take(input, 1));
    const std::uint32_t appLength = Number(Take(input, 4));
    const std::uint32_t pkaSize = Number(Take(input, 2));
    const std::uint32_t headerSize = Number(Take(input, 2));

    ImageParts parts;
    parts.target = (flags & 1) != 0 ? ImageTarget::Qspi : ImageTarget::Sram;
    if ((flags & 2) != 0) {
        const std::span<const std::uint8_t> pka = Take(input, pkaSize);
        parts.pka_blocks = ImageParts::PkaBlocks{pka, Take(input, headerSize)};
    }
    if ((flags & 4) != 0) {
        parts.app_length = appLength;
    }
    parts.app = input;

    std::vector<std::uint8_t> image;
    if (BuildImage(parts, image) != ImageBuildError::None) {
        return 0;
    }
    MemoryImageReader reader(image);
    SilentOwner owner;
    const auto loaded = LoadImageFile(reader, "built.img", parts.target, owner);
    Require(loaded.has_value());
    std::vector<std::uint8_t> expected;
    if (parts.pka_blocks) {
        expected.insert(expected.end(), parts.pka_blocks->pka.begin(), parts.pka_blocks->pka.end());
        expected.insert(expected.end(), parts.pka_blocks->header.begin(),
                        parts.pka_blocks->header.end());
    }
    expected.insert(expected.end(), parts.app.begin(), parts.app.end());
    Require(std::equal(loaded->payload.begin(), loaded->payload.end(), expected.begin(),
                       expected.end()));
    Require(loaded->pka == parts.pka_blocks.has_value());
    return 0;
}
