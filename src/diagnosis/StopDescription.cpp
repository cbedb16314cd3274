/*
 * Words the message for a run ended by a stop signal, testing the upload's stages from the
 * earliest on; the first match decides the ending.
 */
#include "diagnosis/StopDescription.h"

#include "diagnosis/StopSignals.h"
#include "platform/Format.h"
#include "platform/UserMessage.h"

namespace cli {

std::string DescribeStop(int signal, const UploadJobOutcome& outcome) {
    std::string text = std::string(platform::Prefixed("stopped by ")) + StopSignals::name(signal);
    const UploadPosition& position = outcome.position;
    if (!outcome.connected) {
        return text + " before the port was opened; nothing was sent";
    }
    if (position.bytesSent == 0) {
        return text + " before anything was sent to the board";
    }
    if (position.finalPacketSent) {
        return text + " after the upload had ended";
    }
    // Bytes went out but the final packet did not, so this ending alone carries the advice to
    // reset the board.
    return text + " during the upload, after sending " +
           platform::WithThousands(position.bytesSent) + " bytes (answers acknowledged: " +
           platform::WithThousands(position.answersAcknowledged) +
           "): " + std::string(kBoardMayWaitText);
}

} // namespace cli
