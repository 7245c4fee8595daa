#pragma once

#include "customize/OptionTables.h"
#include "platform/text/Language.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelmor {

// How the customization page shows a setting it offers.
enum class OfferedKind {
    SwitchByte, // eight switch buttons; the value shows as "0x%02x"
    OptionList, // a list of options; the value is the code of a row (SettingEncoding.h)
    OnOff,      // the list "OFF", "ON "; the value is 0 or 1
    Number,     // a numeric field
};

// A setting that the customization page offers: its caption in both languages exactly as the page
// shows it (with the page's padding), the options of its list, and how its value shows.
struct OfferedSetting {
    int number;
    std::string_view japanese;
    std::string_view english;
    OfferedKind kind;
    OptionTable japaneseOptions;
    OptionTable englishOptions;
};

// The offered setting of `number`, or null when the page does not offer it.
[[nodiscard]] const OfferedSetting* FindOfferedSetting(int number);

// The offered setting of `number`, which the page's own layouts know to be offered.
[[nodiscard]] const OfferedSetting& OfferedSettingOf(int number);

// The setting's caption in the language (0 Japanese, any other value English), padding removed.
[[nodiscard]] std::string_view OfferedName(const OfferedSetting& setting, Language language);

// The rows of the setting's list, as the page fills it; 0 for a setting without one.
[[nodiscard]] std::size_t ListRowCount(const OfferedSetting& setting);

// Whether `value` (a wire value) is one the page can show: a code of the list, OFF or ON, a byte
// of switches. Numbers are bounded by their limits instead, so every number passes here.
[[nodiscard]] bool IsShowable(const OfferedSetting& setting, std::int32_t value);

// The value (a wire value) as the page shows it: "0x1f", the option's label, "ON", or the number;
// a value no row of a list stands for as "unknown value 1".
[[nodiscard]] std::string ShownValue(const OfferedSetting& setting, std::int32_t value,
                                     Language language);

// How a list shows a printer's value that none of its rows stands for: "unknown value 1".
[[nodiscard]] std::string UnknownValueText(std::int32_t value, Language language);

} // namespace zelmor
