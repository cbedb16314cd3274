/*
 * Drives a QSPI upload from the loaded image to the final packet. RunQspiUpload opens the image,
 * splits it into regions and sends them in order, the PKA block first when there is one, then
 * closes the session. One update packet, shared through the setup, is refilled for each step, so
 * the order of the fill calls matters. The first step that returns false ends the upload.
 */
#include "transfer/QspiUpload.h"

#include <vector>

#include "platform/Trace.h"
#include "transfer/PacketExchange.h"
#include "transfer/Regions.h"
#include "transfer/UploadProcedure.h"

using platform::TracePrintf;

namespace {

void PrintPhasePacket(const UpdatePacket& packet) {
    TracePrintf("sync : 0x%x\n", static_cast<unsigned>(packet.sync));
    TracePrintf("type : 0x%x\n", static_cast<unsigned>(packet.type));
    TracePrintf("update_type : 0x%x\n", static_cast<unsigned>(packet.update_type));
    TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
}

void PrintBlockPacket(const UpdatePacket& packet, const char* banner, int n) {
    // banner is itself the format and must hold one "%d", which takes the block number.
    TracePrintf(banner, n);
    TracePrintf("dwn_length : %d\n", static_cast<int>(packet.dwn_length));
    TracePrintf("app_length : %d\n", static_cast<int>(packet.app_length));
    TracePrintf("verify : 0x%x\n", static_cast<unsigned>(packet.verify));
    TracePrintf("keep : 0x%x\n", static_cast<unsigned>(packet.keep));
    TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
    TracePrintf("============================================================= \n");
}

void PrintPkaPacket(const UpdatePacket& packet) {
    TracePrintf("===================================================[PKA]===== \n");
    PrintPhasePacket(packet);
    TracePrintf("dwn_length : %d\n", static_cast<int>(packet.dwn_length));
    TracePrintf("app_length : %d\n", static_cast<int>(packet.app_length));
    TracePrintf("verify : 0x%x\n", static_cast<unsigned>(packet.verify));
    TracePrintf("============================================================= \n");
}

// The phases of one QSPI upload; each step returns false when the upload must end.
class QspiPhases {
public:
    // run must have opened its image already, since the payload view and the progress step are
    // taken from it here. The references mean that setup's objects and run must outlive this
    // object.
    QspiPhases(const UploadSetup& setup, UploadProcedure& run)
        : link_(setup.link), packet_(setup.packet), crc_(setup.crc), run_(run),
          payload_(run.Image().payload), step_(run.ProgressStep(kQspiBlockSize)) {}

    // The PKA block to its own address, announced and answered, then its loop exit.
    bool SendPkaBlock(const QspiRegion& region) {
        TracePrintf("----- UART TO QSPI [PKA] \n");
        // The phase fields are filled before the block fields, and the packet is traced only once
        // both are in place.
        FillQspiPhasePacket(packet_, region);
        const QspiBlock block = QspiBlocks(region).at(0);
        FillQspiBlockPacket(packet_, block, payload_, crc_);
        PrintPkaPacket(packet_);
        // The short circuit keeps the data back unless the packet was answered positively; a
        // refused packet ends the upload with no data sent.
        if (!ExchangePacket(link_, packet_, "[SEND] update packet, send 20 byte \n",
                            "[RECV] response ack : %d , nak : %d \n") ||
            !ExchangeData(link_, Bytes(block),
                          "[RECV] response ack : %d , nak : %d , end : 0x%x \n")) {
            return false;
        }
        // This exit ends the PKA phase alone. SendRegion then fills the same packet afresh for the
        // next region, and Close sends another exit at the end.
        FillQspiLoopExitPacket(packet_);
        if (!ExchangePacket(
                link_, packet_,
                "[SEND] update packet (SPI Update Loop Exit), keep = 0x%x, addr = 0x%x \n",
                "[RECV] response ack : %d , nak : %d , end : 0x%x \n")) {
            return false;
        }
        // Progress moves by one block's step, and only after the loop exit was answered too.
        run_.Advance(step_);
        return true;
    }

    // The application region of a phase, block by block: each block's packet, then its data.
    bool SendRegion(const QspiRegion& region, const char* title, const char* banner) {
        // The title goes through "%s", so a percent sign in it would not be taken as a conversion.
        TracePrintf("%s", title);
        FillQspiPhasePacket(packet_, region);
        PrintPhasePacket(packet_);
        int n = 0;
        // Each pass is two exchanges, packet then data, and the next block starts only when both
        // were answered positively. The phase fields set above stay in place while the block
        // fields change.
        for (const QspiBlock& block : QspiBlocks(region)) {
            FillQspiBlockPacket(packet_, block, payload_, crc_);
            PrintBlockPacket(packet_, banner, n);
            if (!ExchangePacket(link_, packet_,
                                "SEND : update packet, send 20 byte , keep = 0x%x, addr = 0x%x \n",
                                "RECV : response ack : %d , nak : %d \n")) {
                return false;
            }
            // The wait falls between the answer to the first packet and its data. n starts at 0 in
            // each call, so later blocks of the phase go without it.
            if (n == 0) {
                // The device prepares the flash before the first data packet of the phase.
                link_.Settle(UploadProcedure::kSettleDelay);
            }
            if (!ExchangeData(link_, Bytes(block),
                              "response ack : %d , nak : %d , end : 0x%x \n")) {
                return false;
            }
            ++n;
            run_.Advance(step_);
            // Serving messages here keeps the window responsive between blocks. If the link is no
            // longer usable afterwards, the next exchange finds that out in SendBlock and returns
            // false before writing.
            link_.PumpMessages();
        }
        return true;
    }

    // The loop exit after the last phase, answered, then the final packet, which is not.
    bool Close() {
        TracePrintf("UART TO QSPI Operation Done \n");
        FillQspiLoopExitPacket(packet_);
        if (!ExchangePacket(
                link_, packet_,
                "SEND : update packet (SPI Update Loop Exit), keep = 0x%x, addr = 0x%x \n",
                "response ack : %d , nak : %d , end : 0x%x \n")) {
            return false;
        }
        // Filled only after the loop exit was answered, because both use the same packet object.
        FillQspiFinalPacket(packet_);
        // true arms the latch again after the write, so a late reply is collected though nobody
        // waits for it. The result tells only that the packet was written.
        return WriteFinalPacket(link_, packet_, true);
    }

private:
    std::span<const std::uint8_t> Bytes(const QspiBlock& block) const {
        // Offsets count from the start of the payload, so offset 0 is byte 14 of the file. The
        // result is a view into the image, not a copy.
        return payload_.subspan(block.bytes.offset, block.bytes.size);
    }

    UploadLink& link_;
    UpdatePacket& packet_;
    const Crc32& crc_;
    UploadProcedure& run_;
    std::span<const std::uint8_t> payload_;
    float step_;
};

} // namespace

int RunQspiUpload(const UploadSetup& setup) {
    UploadProcedure run(setup, ImageTarget::Qspi,
                        {"----- Flash upload success \n", "----- Flash upload fail \n",
                         "----- Flash upload file fail \n"});
    // Nothing has been sent at this point, so a failed open ends through FailOnFile rather than
    // Fail.
    if (!run.Open()) {
        return run.FailOnFile();
    }
    QspiPhases phases(setup, run);
    // With a PKA block, region 0 is that block and region 1 the header block with the application;
    // without one, region 0 is the application. The choice below relies on this order.
    const std::vector<QspiRegion> regions = QspiRegions(run.Image());
    const bool sent =
        run.Image().pka
            ? phases.SendPkaBlock(regions.at(0)) &&
                  phases.SendRegion(
                      regions.at(1), "----- UART TO QSPI [header + App] \n",
                      "====================================[header + App]== [%d] === \n")
            : phases.SendRegion(regions.at(0), "----- UART TO QSPI [Only App] \n",
                                "========================================[Only App]== [%d] === \n");
    // Close is skipped after a failed phase, so neither the last loop exit nor the final packet
    // goes to a device that refused or did not answer.
    if (!sent || !phases.Close()) {
        return run.Fail();
    }
    return run.Succeed();
}
