/*
 * Turns a loaded image into the ordered list of writes and answers its upload makes. For SRAM that
 * is an announcing packet, the whole payload as one stream and a closing packet; for QSPI it is a
 * packet and a data exchange per block, with a loop exit after a PKA region and another at the
 * end. UploadTally walks the list by index, so the order here decides which exchange a write or
 * answer is credited to.
 */
#include "cli/upload/UploadPlan.h"

#include "protocol/UpdatePacket.h"
#include "transfer/Regions.h"

namespace cli {

namespace {

constexpr std::uint64_t kPacket = UpdatePacket::kSize;

// payloadBytes is 0 here, so an acknowledged packet adds nothing to the confirmed image bytes.
PlannedExchange Packet(std::string phase, ExchangeKind kind, std::uint32_t address,
                       bool answered = true) {
    return {std::move(phase), kind, address, kPacket, 0, answered};
}

const char* PhaseName(QspiPhase phase) {
    switch (phase) {
    case QspiPhase::Pka:
        return "pka";
    case QspiPhase::HeaderAndApp:
        return "header+app";
    case QspiPhase::OnlyApp:
        return "app";
    }
    return "app";
}

} // namespace

const char* ExchangeKindName(ExchangeKind kind) {
    switch (kind) {
    case ExchangeKind::LoadPacket:
        return "packet";
    case ExchangeKind::Data:
        return "data";
    case ExchangeKind::Stream:
        return "stream";
    case ExchangeKind::LoopExit:
        return "loop-exit";
    case ExchangeKind::Final:
        return "final";
    }
    return "packet";
}

UploadPlan PlanUpload(const ImageFile& image, ImageTarget target) {
    UploadPlan plan;
    plan.target = target;
    if (target == ImageTarget::Sram) {
        plan.payloadBytes = image.dwn_length;
        plan.ranges.push_back({kSramAddress, image.dwn_length});
        plan.exchanges.push_back(Packet("load", ExchangeKind::LoadPacket, kSramAddress));
        plan.exchanges.push_back(
            {"data", ExchangeKind::Stream, kSramAddress, image.dwn_length, image.dwn_length, true});
        plan.exchanges.push_back(Packet("end", ExchangeKind::Final, kSramAddress, false));
        return plan;
    }
    for (const QspiRegion& region : QspiRegions(image)) {
        plan.payloadBytes += region.bytes.size;
        plan.ranges.push_back({region.address, region.bytes.size});
        // The tally reports a phase when this text changes, so all blocks of one region count as
        // one phase.
        const std::string phase = PhaseName(region.phase);
        for (const QspiBlock& block : QspiBlocks(region)) {
            plan.exchanges.push_back(Packet(phase, ExchangeKind::LoadPacket, block.address));
            plan.exchanges.push_back({phase, ExchangeKind::Data, block.address, block.bytes.size,
                                      block.bytes.size, true});
        }
        // The PKA block has its own loop exit; the last phase's comes with the end.
        if (region.phase == QspiPhase::Pka) {
            plan.exchanges.push_back(Packet(phase, ExchangeKind::LoopExit, 0));
        }
    }
    // Added even when there are no regions. One PKA block and an app region of two blocks give 2 +
    // 1 + 4 exchanges; these two make 9.
    plan.exchanges.push_back(Packet("end", ExchangeKind::LoopExit, 0));
    plan.exchanges.push_back(Packet("end", ExchangeKind::Final, 0, false));
    return plan;
}

} // namespace cli
