// The QSPI flash upload: the application region (after the PKA block, when the image has one)
// in blocks of 8192 bytes, each announced by an update packet, every packet answered.
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "app/CMirrowenDlg.h"
#include "platform/Trace.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "transfer/ImageFile.h"
#include "transfer/Regions.h"

using platform::TracePrintf;

namespace {

constexpr std::chrono::milliseconds kSettleDelay{500};

void PrintPhasePacket(const UpdatePacket& packet) {
    TracePrintf("sync : 0x%x\n", static_cast<unsigned>(packet.sync));
    TracePrintf("type : 0x%x\n", static_cast<unsigned>(packet.type));
    TracePrintf("update_type : 0x%x\n", static_cast<unsigned>(packet.update_type));
    TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
}

void PrintResponse(const char* format) {
    TracePrintf(format, g_response[0], g_response[1], static_cast<unsigned>(g_response[3]));
}

} // namespace

int CMirrowenDlg::UploadToQspi() {
    std::optional<ImageFile> image = LoadImageFile(GetDlgItemText(res::IDC_EDIT_IMAGE), ImageTarget::Qspi, *this);

    const auto end = [&](float progress, const char* trace, int result) {
        SetProgress(progress);
        PumpMessages();
        image.reset();
        TracePrintf("%s", trace);
        return result;
    };
    const auto fail = [&] { return end(0.0f, "----- Flash upload fail \n", 0); };

    if (!image) {
        return end(0.0f, "----- Flash upload file fail \n", -1);
    }
    // The port object outlives the upload: the close command defers its release until the
    // Upload command has returned.
    UpdatePacket& packet = g_pComPort->m_updatePacket;
    packet = UpdatePacket{};
    const std::span<const std::uint8_t> payload = image->payload;

    SetProgress(20.0f);
    PumpMessages();
    const std::uint32_t downloadLength = image->dwn_length;
    const float progressStep =
        downloadLength < kQspiBlockSize ? 980.0f : 980.0f / static_cast<float>(downloadLength / kQspiBlockSize);

    // Sends the update packet as it stands.
    const auto sendPacket = [&] {
        const auto bytes = packet.Encode();
        return SendBlock(bytes.data(), UpdatePacket::kSize);
    };
    // Sends a data packet straight from the image buffer.
    const auto sendData = [&](const PayloadRange& range) {
        return SendBlock(payload.data() + range.offset, range.size);
    };
    const auto printSendWithKeepAndAddr = [&](const char* format) {
        TracePrintf(format, static_cast<unsigned>(packet.keep), static_cast<unsigned>(packet.addr));
    };

    // The application region of one phase, block by block. False when an exchange failed.
    const auto runBlockLoop = [&](const QspiRegion& region, const char* banner) {
        int n = 0;
        for (const QspiBlock& block : QspiBlocks(region)) {
            FillQspiBlockPacket(packet, block, payload, *g_pCrc32);
            TracePrintf(banner, n);
            TracePrintf("dwn_length : %d\n", static_cast<int>(packet.dwn_length));
            TracePrintf("app_length : %d\n", static_cast<int>(packet.app_length));
            TracePrintf("verify : 0x%x\n", static_cast<unsigned>(packet.verify));
            TracePrintf("keep : 0x%x\n", static_cast<unsigned>(packet.keep));
            TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
            TracePrintf("============================================================= \n");

            if (!sendPacket()) {
                return false;
            }
            printSendWithKeepAndAddr("SEND : update packet, send 20 byte , keep = 0x%x, addr = 0x%x \n");
            int waitResult = AwaitResponse();
            TracePrintf("RECV : response ack : %d , nak : %d \n", g_response[0], g_response[1]);
            if (waitResult == 0) {
                return false;
            }

            if (n == 0) {
                // The device prepares the flash before the first data packet of the phase;
                // the window is not served meanwhile.
                std::this_thread::sleep_for(kSettleDelay);
            }

            if (!sendData(block.bytes)) {
                return false;
            }
            waitResult = AwaitResponse();
            PrintResponse("response ack : %d , nak : %d , end : 0x%x \n");
            if (waitResult == 0) {
                return false;
            }

            ++n;
            SetProgress(g_fProgress + progressStep);
            PumpMessages();
        }
        return true;
    };

    const std::vector<QspiRegion> regions = QspiRegions(*image);
    if (image->pka) {
        const QspiRegion& pkaRegion = regions.at(0);
        TracePrintf("----- UART TO QSPI [PKA] \n");
        FillQspiPhasePacket(packet, pkaRegion);
        const QspiBlock pkaBlock = QspiBlocks(pkaRegion).at(0);
        FillQspiBlockPacket(packet, pkaBlock, payload, *g_pCrc32);
        TracePrintf("===================================================[PKA]===== \n");
        TracePrintf("sync : 0x%x\n", static_cast<unsigned>(packet.sync));
        TracePrintf("type : 0x%x\n", static_cast<unsigned>(packet.type));
        TracePrintf("update_type : 0x%x\n", static_cast<unsigned>(packet.update_type));
        TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
        TracePrintf("dwn_length : %d\n", static_cast<int>(packet.dwn_length));
        TracePrintf("app_length : %d\n", static_cast<int>(packet.app_length));
        TracePrintf("verify : 0x%x\n", static_cast<unsigned>(packet.verify));
        TracePrintf("============================================================= \n");

        if (!sendPacket()) {
            return fail();
        }
        TracePrintf("[SEND] update packet, send 20 byte \n");
        int waitResult = AwaitResponse();
        TracePrintf("[RECV] response ack : %d , nak : %d \n", g_response[0], g_response[1]);
        if (waitResult == 0) {
            return fail();
        }

        if (!sendData(pkaBlock.bytes)) {
            return fail();
        }
        waitResult = AwaitResponse();
        PrintResponse("[RECV] response ack : %d , nak : %d , end : 0x%x \n");
        if (waitResult == 0) {
            return fail();
        }

        FillQspiLoopExitPacket(packet);
        if (!sendPacket()) {
            return fail();
        }
        printSendWithKeepAndAddr("[SEND] update packet (SPI Update Loop Exit), keep = 0x%x, addr = 0x%x \n");
        waitResult = AwaitResponse();
        PrintResponse("[RECV] response ack : %d , nak : %d , end : 0x%x \n");
        if (waitResult == 0) {
            return fail();
        }
        SetProgress(g_fProgress + progressStep);

        TracePrintf("----- UART TO QSPI [header + App] \n");
        FillQspiPhasePacket(packet, regions.at(1));
        PrintPhasePacket(packet);
        if (!runBlockLoop(regions.at(1), "====================================[header + App]== [%d] === \n")) {
            return fail();
        }
    } else {
        TracePrintf("----- UART TO QSPI [Only App] \n");
        FillQspiPhasePacket(packet, regions.at(0));
        PrintPhasePacket(packet);
        if (!runBlockLoop(regions.at(0), "========================================[Only App]== [%d] === \n")) {
            return fail();
        }
    }

    TracePrintf("UART TO QSPI Operation Done \n");
    FillQspiLoopExitPacket(packet);
    if (!sendPacket()) {
        return fail();
    }
    printSendWithKeepAndAddr("SEND : update packet (SPI Update Loop Exit), keep = 0x%x, addr = 0x%x \n");
    const int waitResult = AwaitResponse();
    PrintResponse("response ack : %d , nak : %d , end : 0x%x \n");
    if (waitResult == 0) {
        return fail();
    }

    // The final packet is not answered; a late reply is collected and read by nobody.
    FillQspiFinalPacket(packet);
    if (!LinkUsable()) {
        return fail();
    }
    g_bExpectResponse = 0;
    const auto finalPacket = packet.Encode();
    if (!WriteToDevice(finalPacket.data(), UpdatePacket::kSize)) {
        return fail();
    }
    m_uploadPosition.finalPacketSent = true;
    g_bExpectResponse = 1;

    return end(1000.0f, "----- Flash upload success \n", 1);
}
