/*
 * Maps the LinkCall a FirmwareTransfer step asks for to the matching CLink method, passing the
 * transfer's current frame to the calls that write, and counts only kAccepted as success.
 */
#include "firmware/FirmwareLinkCall.h"

#include "link/Link.h"

namespace zelmor::firmware {

bool CallLink(link::CLink& link, LinkCall call, const FirmwareTransfer& transfer) {
    const std::span<const std::uint8_t> frame = transfer.Frame();
    // Starting at kBusy makes a call value that no case handles read as refused.
    int result = link::CLink::kBusy;
    switch (call) {
    case LinkCall::None:
        return true;
    case LinkCall::StartFirmware:
        result = link.StartFirmware(frame.data(), frame.size());
        break;
    case LinkCall::SendFirmwareFrame:
        result = link.SendFirmwareFrame(frame.data(), frame.size());
        break;
    case LinkCall::AwaitFirstReply:
        result = link.AwaitFirstReply();
        break;
    case LinkCall::AwaitReply:
        result = link.AwaitReply();
        break;
    }
    return result == link::CLink::kAccepted;
}

bool AnswerAhead(link::CLink& link, const FirmwareStep& step, const FirmwareTransfer& transfer) {
    // NextFrame is the frame the transfer built ahead; the link takes it as its answer to the
    // coming reply, and resendAhead is passed through unchanged.
    const std::span<const std::uint8_t> frame = transfer.NextFrame();
    return link.AnswerNextReply(frame.data(), frame.size(), step.resendAhead) ==
           link::CLink::kAccepted;
}

} // namespace zelmor::firmware
