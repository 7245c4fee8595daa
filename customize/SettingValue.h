#pragma once

#include <cstdint>

namespace zelmor {

// The tool's copy of one printer setting, as wire values. The page edits `value`; `exchangedValue`
// is what the printer last reported (or the start value), so the setting is changed while the two
// differ. For the counter-reset settings 120-128 `exchangedValue` is a reset-request flag instead.
struct SettingValue {
    std::int32_t value = 0;
    std::int32_t exchangedValue = 0;
    std::int32_t lowerLimit = 0;
    std::int32_t upperLimit = 0;
    // Set once the setting has gone out to the printer and cleared when the printer's value is
    // stored again: an edit that was sent and then undone must be sent again, or the printer
    // would keep the edit while the tool reports nothing to send.
    bool sentSinceExchange = false;
    // The printer of this connection reported this setting in its latest answer: only then does
    // the value say what a printer holds.
    bool received = false;
    // The user gave the whole value (a typed number, a list row, a file's line): it may go out
    // although the printer's value is not known. An edit of a part of the value (one bit of a
    // memory switch) never sets it: the other bits would be the tool's guesses.
    bool chosen = false;
    // A Send that finished carried `deliveredValue`, so the printer holds it although the tool
    // still counts the setting as changed; cleared when the printer's value is stored again.
    bool delivered = false;
    std::int32_t deliveredValue = 0;

    // Stores the limits and pulls `value` into them (the lower limit wins when the two cross),
    // then takes `value` as the exchanged one so that start-up leaves nothing changed.
    void SetLimits(std::int32_t lower, std::int32_t upper);

    // The plain change test: the edited value differs from the exchanged one.
    [[nodiscard]] bool ValueDiffers() const { return value != exchangedValue; }

    // The value is the printer's or one the user gave whole; any other value is the tool's
    // start value, perhaps with a part edited, and must never reach a printer or a file.
    [[nodiscard]] bool Known() const { return received || chosen; }

    // A part of a value that is not known was edited: it cannot go out until the printer's value
    // is known.
    [[nodiscard]] bool PartlyEdited() const { return !Known() && ValueDiffers(); }

    // The edited value is neither the printer's nor one a finished Send gave it: closing the
    // window would lose it.
    [[nodiscard]] bool Unsent() const {
        if (!received) {
            return chosen ? !(delivered && deliveredValue == value) : ValueDiffers();
        }
        return value != (delivered ? deliveredValue : exchangedValue);
    }
};

} // namespace zelmor
