/*
 * Applies new limits to one setting record; clearing sentSinceExchange together with the rebase
 * makes the record look freshly exchanged.
 */
#include "customize/SettingValue.h"

namespace zelmor {

void SettingValue::SetLimits(std::int32_t lower, std::int32_t upper) {
    lowerLimit = lower;
    upperLimit = upper;
    if (value < lowerLimit) {
        value = lowerLimit;
    } else if (value > upperLimit) {
        value = upperLimit;
    }
    exchangedValue = value;
    sentSinceExchange = false;
}

} // namespace zelmor
