#pragma once

#include "firmware/FirmwareTransfer.h"

namespace zelmor::link {
class CLink;
}

namespace zelmor::firmware {

// Carries out a step's link call on `link` with the transfer's current frame: true when the
// link accepted it (LinkCall::None is always accepted), false when it refused.
[[nodiscard]] bool CallLink(link::CLink& link, LinkCall call, const FirmwareTransfer& transfer);

} // namespace zelmor::firmware
