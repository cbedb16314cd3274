#include "transfer/Regions.h"

#include <cassert>

std::vector<PayloadRange> SplitIntoBlocks(PayloadRange range, std::uint32_t blockSize) {
    assert(blockSize > 0);
    std::vector<PayloadRange> blocks;
    // One more than the whole blocks leaves room for a short last one: 10000 bytes in blocks of
    // 8192 give 1 + 1 = 2.
    blocks.reserve(range.size / blockSize + 1);
    // Counting what is left rather than comparing offsets keeps the arithmetic inside 32 bits
    // for any range, the largest included.
    for (std::uint32_t done = 0; done < range.size;) {
        const std::uint32_t left = range.size - done;
        // The last block takes what is left: 20000 bytes in blocks of 8192 become 8192, 8192 and
        // 3616.
        const std::uint32_t size = left < blockSize ? left : blockSize;
        blocks.push_back({range.offset + done, size});
        done += size;
    }
    return blocks;
}

bool RegionsFitPayload(ImageTarget target, bool pka, std::uint32_t appLength,
                       std::uint32_t dwnLength) {
    std::uint64_t needed = appLength;
    if (target == ImageTarget::Qspi && pka) {
        needed += std::uint64_t{kPkaBlockSize} + kHeaderBlockSize;
    }
    return needed <= dwnLength;
}

std::uint32_t RangeCrc(const Crc32& crc, std::span<const std::uint8_t> payload,
                       PayloadRange range) {
    assert(range.offset <= payload.size() && range.size <= payload.size() - range.offset);
    return crc.Update(0, payload.data() + range.offset, range.size);
}

std::vector<PayloadRange> SramPieces(const ImageFile& image) {
    return SplitIntoBlocks({0, image.dwn_length}, kSramPieceSize);
}

PayloadRange SramVerifiedRange(const ImageFile& image) {
    return {0, image.app_length};
}

void FillSramLoadPacket(UpdatePacket& packet, const ImageFile& image, const Crc32& crc) {
    packet.sync = UpdatePacket::kSync;
    packet.type = UpdatePacket::kTypeSram;
    packet.addr = kSramAddress;
    packet.dwn_length = image.dwn_length;
    packet.app_length = image.app_length;
    packet.verify = RangeCrc(crc, image.payload, SramVerifiedRange(image));
}

std::vector<QspiRegion> QspiRegions(const ImageFile& image) {
    if (image.pka) {
        return {
            {QspiPhase::Pka, {0, kPkaBlockSize}, kQspiPkaAddress, 0, kPkaBlockSize},
            {QspiPhase::HeaderAndApp,
             {kPkaBlockSize, kHeaderBlockSize + image.app_length},
             kQspiHeaderAddress,
             1,
             kHeaderBlockSize + image.app_length},
        };
    }
    return {{QspiPhase::OnlyApp, {0, image.app_length}, kQspiAppAddress, 1, image.app_length}};
}

std::vector<QspiBlock> QspiBlocks(const QspiRegion& region) {
    std::vector<QspiBlock> blocks;
    for (const PayloadRange& range : SplitIntoBlocks(region.bytes, kQspiBlockSize)) {
        // The offset within the region moves the address. In the header region, the second block
        // has payload offset 16384, so it lands at 0x30020000 + (16384 - 8192) = 0x30022000, which
        // is kQspiAppAddress.
        blocks.push_back({range, region.address + (range.offset - region.bytes.offset)});
    }
    return blocks;
}

void FillQspiPhasePacket(UpdatePacket& packet, const QspiRegion& region) {
    packet.sync = UpdatePacket::kSync;
    packet.type = UpdatePacket::kTypeQspi;
    packet.update_type = region.update_type;
    packet.keep = kKeepData;
    packet.addr = region.address;
    packet.app_length = region.app_length;
}

void FillQspiBlockPacket(UpdatePacket& packet, const QspiBlock& block,
                         std::span<const std::uint8_t> payload, const Crc32& crc) {
    packet.dwn_length = block.bytes.size;
    packet.addr = block.address;
    packet.verify = RangeCrc(crc, payload, block.bytes);
}

void FillQspiLoopExitPacket(UpdatePacket& packet) {
    packet.keep = kKeepLoopExit;
    packet.addr = 0;
}

void FillQspiFinalPacket(UpdatePacket& packet) {
    packet.keep = kKeepNone;
}
