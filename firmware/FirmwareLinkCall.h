#pragma once

#include "firmware/FirmwareTransfer.h"

namespace zelmor::link {
class CLink;
}

namespace zelmor::firmware {

// Carries out a step's link call on `link` with the transfer's current frame: true when the
// link accepted it (LinkCall::None is always accepted), false when it refused.
[[nodiscard]] bool CallLink(link::CLink& link, LinkCall call, const FirmwareTransfer& transfer);

// Carries out a step's answerAhead: hands the transfer's NextFrame() to `link` as the answer to
// the coming reply, with a resend on NAK when the step's resendAhead. True when the link took
// it; a refusal needs nothing (the reply is then reported as unanswered).
bool AnswerAhead(link::CLink& link, const FirmwareStep& step, const FirmwareTransfer& transfer);

} // namespace zelmor::firmware
