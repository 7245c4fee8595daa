#pragma once

// The values each setting the window offers may take, as a settings file holds them (wire
// values), and values of its list that it may not: generated from the window's own list of
// settings, so that a setting added there is covered here too.

#include "customize/OfferedSettings.h"
#include "customize/SettingEncoding.h"
#include "customize/SettingLimits.h"
#include "customize/SettingNumbers.h"
#include "platform/profile/ProfileFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zelmor::test {

struct OfferedValues {
    int number = 0;
    std::vector<std::int32_t> allowed; // first the printer's start value is not assumed
    std::vector<std::int32_t> refused; // lists only: no code of the list
};

// Every offered setting with the values a file may give it. A number setting takes its limits
// and values between them (here the limits of a settings file without a [MaintenanceDialog]
// section); a list takes each of its codes and refuses every row number that is no code, the
// code after the last, and -1.
inline std::vector<OfferedValues> EveryOfferedSetting() {
    CSettingLimits limits;
    limits.LoadLimits(profile::ProfileFile("/nonexistent/ZelmorMaintenance.ini"));
    std::vector<OfferedValues> settings;
    for (const int number : kSettingNumbers) {
        const OfferedSetting* offered = FindOfferedSetting(number);
        if (offered == nullptr) {
            continue;
        }
        OfferedValues values{number, {}, {}};
        switch (offered->kind) {
        case OfferedKind::SwitchByte:
            values.allowed = {0x00, 0x01, 0x5A, 0x80, 0xFF};
            break;
        case OfferedKind::Number: {
            const CSettingLimits::Limits bounds = limits.Find(number).value();
            values.allowed = {bounds.lower, bounds.lower + 1, (bounds.lower + bounds.upper) / 2,
                              bounds.upper - 1, bounds.upper};
            break;
        }
        case OfferedKind::OptionList:
        case OfferedKind::OnOff: {
            const auto codes = ListCodes(number);
            values.allowed.assign(codes.begin(), codes.end());
            for (int row = 0; row < static_cast<int>(codes.size()); ++row) {
                if (!WireToRow(number, WireCode{row})) {
                    values.refused.push_back(row);
                }
            }
            values.refused.push_back(*std::max_element(codes.begin(), codes.end()) + 1);
            values.refused.push_back(-1);
            break;
        }
        }
        settings.push_back(values);
    }
    return settings;
}

// A code the list of `number` does not hold, as a printer might report it: the first
// non-negative number that is no code.
inline std::int32_t UnknownCode(int number) {
    std::int32_t value = 0;
    while (WireToRow(number, WireCode{value})) {
        ++value;
    }
    return value;
}

// "NNN,VVVVV" as the printer and a listing write a setting.
inline std::string SettingLine(int number, std::int32_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "%03d,%05d", number, static_cast<int>(value));
    return line;
}

// The settings of a printer's state file (or of a listing), comments dropped.
inline std::map<int, std::int32_t> StateValues(const std::string& text) {
    std::map<int, std::int32_t> values;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        int number = 0;
        int value = 0;
        if (std::sscanf(line.c_str(), "%d,%d", &number, &value) == 2) {
            values[number] = value;
        }
        at = end + 1;
    }
    return values;
}

} // namespace zelmor::test
