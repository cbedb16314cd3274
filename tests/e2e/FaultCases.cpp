#include "e2e/FaultCases.h"

namespace e2e {

namespace {

int Blocks(std::uint32_t bytes, std::uint32_t blockSize) {
    return static_cast<int>((bytes + blockSize - 1) / blockSize);
}

} // namespace

std::vector<ImageKind> ImageKinds() {
    return {
        {"Sram", Target::Sram, SramImage(5000, 4000)},
        {"QspiPka", Target::Qspi, QspiPkaImage(100)},
        {"QspiApp", Target::Qspi, QspiImage(9000)},
    };
}

int ExchangeCount(const ImageKind& kind) {
    const TestImage& image = kind.image;
    if (kind.target == Target::Sram) {
        return 2;
    }
    if (image.pka == 1) {
        // PKA packet, PKA block, loop exit; then header and application in 8192-byte blocks,
        // each announced by its packet; then the loop exit.
        return 3 + 2 * Blocks(kQspiBlock + image.appLength, kQspiBlock) + 1;
    }
    return 2 * Blocks(image.appLength, kQspiBlock) + 1;
}

std::vector<FaultCase> AllFaultCases() {
    std::vector<FaultCase> cases;
    for (const ImageKind& kind : ImageKinds()) {
        const int count = ExchangeCount(kind);
        for (int index = 0; index < count; ++index) {
            for (const char* fault : {"nak", "hangup", "garbage"}) {
                cases.push_back({kind, index, fault});
            }
        }
        cases.push_back({kind, 0, "silent"});
        cases.push_back({kind, count - 1, "silent"});
    }
    return cases;
}

} // namespace e2e
