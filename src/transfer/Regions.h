#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Crc32.h"
#include "protocol/UpdatePacket.h"
#include "transfer/ImageFile.h"

// Which payload bytes each upload sends, where they land on the device, and the update packet
// values of every use. The upload procedures and the info command share these.

inline constexpr std::uint32_t kSramAddress = 0x20000000u;
inline constexpr std::uint32_t kSramPieceSize = 4096u;
inline constexpr std::uint32_t kQspiPkaAddress = 0x30010000u;
inline constexpr std::uint32_t kQspiHeaderAddress = 0x30020000u;
inline constexpr std::uint32_t kQspiAppAddress = 0x30022000u;
inline constexpr std::uint32_t kQspiBlockSize = 8192u;
inline constexpr std::uint32_t kPkaBlockSize = 8192u;
inline constexpr std::uint32_t kHeaderBlockSize = 8192u;

inline constexpr std::uint8_t kKeepData = 0x11;     // a QSPI packet announcing a data packet
inline constexpr std::uint8_t kKeepLoopExit = 0x01; // a QSPI loop-exit packet
inline constexpr std::uint8_t kKeepNone = 0x00;     // SRAM packets and the QSPI final packet

// A run of payload bytes.
struct PayloadRange {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    friend bool operator==(const PayloadRange&, const PayloadRange&) = default;
};

// Cuts range from its start into blocks of blockSize bytes, the last one shorter (not padded)
// when range.size is not a multiple of blockSize. An empty range has no blocks.
std::vector<PayloadRange> SplitIntoBlocks(PayloadRange range, std::uint32_t blockSize);

// Whether an image's regions lie inside its payload: app_length <= dwn_length, and for a QSPI
// image with a PKA block 16384 + app_length <= dwn_length.
bool RegionsFitPayload(ImageTarget target, bool pka, std::uint32_t appLength,
                       std::uint32_t dwnLength);

// CRC-32 (from 0) of a range of the payload.
std::uint32_t RangeCrc(const Crc32& crc, std::span<const std::uint8_t> payload, PayloadRange range);

// --- SRAM: the whole payload at kSramAddress, in pieces of 4096 bytes, one packet for all.

// The pieces the SRAM upload writes back to back.
std::vector<PayloadRange> SramPieces(const ImageFile& image);
// The bytes the SRAM verify value covers: the first app_length bytes of the payload.
PayloadRange SramVerifiedRange(const ImageFile& image);
// Sets sync, type, addr, dwn_length, app_length and verify of the SRAM load packet; update_type
// and keep are left as they are (zero after the upload clears the packet). The final packet is
// the same 20 bytes.
void FillSramLoadPacket(UpdatePacket& packet, const ImageFile& image, const Crc32& crc);

// --- QSPI: one region per phase, each cut into blocks of 8192 bytes, one packet per block.

enum class QspiPhase { Pka, HeaderAndApp, OnlyApp };

struct QspiRegion {
    QspiPhase phase = QspiPhase::OnlyApp;
    PayloadRange bytes;           // the payload bytes of the region
    std::uint32_t address = 0;    // where its first byte lands
    std::uint8_t update_type = 0; // of every packet of the phase
    std::uint32_t app_length = 0; // app_length of every packet of the phase
};

struct QspiBlock {
    PayloadRange bytes;        // the payload bytes of the block
    std::uint32_t address = 0; // where its first byte lands
};

// The regions of a QSPI upload in the order sent: the PKA block then the header block with the
// application when the image has a PKA block, otherwise the application alone.
std::vector<QspiRegion> QspiRegions(const ImageFile& image);
// A region cut into blocks of 8192 bytes; none when the region is empty.
std::vector<QspiBlock> QspiBlocks(const QspiRegion& region);
// Sets what a phase fixes for all its packets: sync, type, update_type, keep 0x11, addr (the
// region's start) and app_length; dwn_length and verify keep their values.
void FillQspiPhasePacket(UpdatePacket& packet, const QspiRegion& region);
// Sets dwn_length, addr and verify (CRC-32 of the block) for the packet announcing block.
void FillQspiBlockPacket(UpdatePacket& packet, const QspiBlock& block,
                         std::span<const std::uint8_t> payload, const Crc32& crc);
// The loop-exit packet: keep 0x01 and addr 0, every other field as the previous packet left it.
void FillQspiLoopExitPacket(UpdatePacket& packet);
// The final packet: keep 0, every other field (addr 0 among them) as the loop exit left it.
void FillQspiFinalPacket(UpdatePacket& packet);
