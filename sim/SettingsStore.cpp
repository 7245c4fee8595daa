#include "sim/SettingsStore.h"

#include "platform/files/AtomicWriter.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace zelmor::sim {

namespace {

// Runs of setting numbers with their start values: first + i gets base + step * i.
struct StartRun {
    int first;
    int last;
    int base;
    int step;
};

// List settings hold the wire code of their first list entry (their built-in limits are 0..0 in
// list positions, and positions 0 of the "+1" lists travel as 1); numeric settings hold values a
// freshly set-up printer could report.
constexpr std::array kStartRuns{
    StartRun{1, 4, 0, 0},          // memory switches
    StartRun{6, 6, 2, 0},          // 9600 bps
    StartRun{7, 10, 0, 0},         // 8 bits, 1 stop bit, no parity, DTR/DSR
    StartRun{15, 15, 80, 0},       // paper width
    StartRun{16, 16, 1, 0},        // head divide: none
    StartRun{17, 17, 0, 0},        // plain paper
    StartRun{18, 18, 1, 0},        // print speed: first entry
    StartRun{19, 19, 0, 0},        // print density: first entry
    StartRun{20, 21, 1, 0},        // ACK and BUSY timing: first entries
    StartRun{22, 30, 100, 10},     // mechanical values
    StartRun{31, 31, 0, 0},        // list value
    StartRun{32, 33, 1, 0},        // list values whose first entry travels as 1
    StartRun{36, 36, 1, 0},        // kanji on
    StartRun{37, 38, 0, 0},        // Shift JIS, first code page
    StartRun{39, 39, 8, 0},        // Japanese character set
    StartRun{46, 49, 120, 5},      // head energizing, eight groups of four
    StartRun{52, 55, 240, 5},      //
    StartRun{57, 60, 300, 5},      //
    StartRun{62, 65, 310, 5},      //
    StartRun{67, 70, 50, 2},       //
    StartRun{72, 75, 60, 2},       //
    StartRun{77, 80, 70, 2},       //
    StartRun{82, 85, 80, 2},       //
    StartRun{91, 95, 65, -10},     // temperatures
    StartRun{101, 103, 0, 0},      // flags
    StartRun{104, 104, 20, 0},     // hardware
    StartRun{106, 107, 24, 12},    //
    StartRun{108, 108, 128, 0},    //
    StartRun{110, 110, 128, 0},    //
    StartRun{112, 112, 128, 0},    //
    StartRun{120, 128, 0, 0},      // counter-reset requests
    StartRun{135, 145, 0, 0},      // correction values
    StartRun{150, 159, 10, 10},    // wait times
    StartRun{160, 161, 5, 15},     // strobe delay
    StartRun{165, 176, 1, 0},      // flags
    StartRun{177, 188, 0, 0},      //
    StartRun{190, 213, 2000, -50}, // trapezoidal drive, low speed
    StartRun{215, 238, 1500, -40}, // trapezoidal drive, medium speed
    StartRun{240, 249, 100, 10},   // paper-selection multipliers
    StartRun{255, 255, 30, 0},     // black mark
    StartRun{256, 256, 1200, 0},   //
    StartRun{257, 258, 20, 0},     //
    StartRun{259, 260, 100, -50},  //
    StartRun{270, 270, 0, 0},      // presenter off
    StartRun{271, 271, 100, 0},    //
    StartRun{272, 273, 200, 0},    //
    StartRun{274, 274, 300, 0},    //
    StartRun{275, 275, 50, 0},     //
    StartRun{276, 276, 120, 0},    //
    StartRun{277, 277, 0, 0},      // partial cut off
    StartRun{280, 280, 48, 0},     // receipt without black mark
    StartRun{281, 282, 10, 0},     // page layout
    StartRun{283, 283, 30, 0},     //
    StartRun{284, 284, 40, 0},     //
    StartRun{285, 285, 800, 0},    //
    StartRun{286, 287, 0, 0},      //
};

std::string FormatLine(int number, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d,%05u\r\n", number, value);
    return text;
}

} // namespace

SettingsStore::SettingsStore() {
    for (const StartRun& run : kStartRuns) {
        for (int number = run.first; number <= run.last; ++number) {
            m_values[number] =
                static_cast<std::uint16_t>(run.base + run.step * (number - run.first));
        }
    }
}

bool SettingsStore::IsSetting(int number) {
    for (const StartRun& run : kStartRuns) {
        if (number >= run.first && number <= run.last) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint16_t> SettingsStore::Get(int number) const {
    const auto found = m_values.find(number);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool SettingsStore::Set(int number, std::uint16_t value) {
    const auto found = m_values.find(number);
    if (found == m_values.end()) {
        return false;
    }
    found->second = value;
    return true;
}

std::vector<std::string> SettingsStore::AnswerLines() const {
    std::vector<std::string> lines;
    lines.reserve(m_values.size() + 1);
    for (const auto& [number, value] : m_values) {
        lines.push_back(FormatLine(number, value));
    }
    lines.push_back(FormatLine(999, 0));
    return lines;
}

StateLoadResult SettingsStore::Load(const std::string& path) {
    // A state file holds a few hundred short lines.
    constexpr std::uint64_t kMaxStateBytes = 1024 * 1024;
    std::string bytes;
    if (const int error = ReadWholeFile(path, bytes, kMaxStateBytes); error != 0) {
        return error == ENOENT ? StateLoadResult::Missing : StateLoadResult::Unreadable;
    }
    std::istringstream in(bytes);
    bool allGood = true;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const auto parsed = ParseSettingLine(line);
        if (!parsed || !Set(parsed->number, parsed->value)) {
            allGood = false;
        }
    }
    return allGood ? StateLoadResult::Loaded : StateLoadResult::LoadedWithBadLines;
}

StateSaveResult SettingsStore::Save(const std::string& path) const {
    std::string text;
    for (const auto& [number, value] : m_values) {
        std::string line = FormatLine(number, value);
        line.erase(line.size() - 2); // the file uses plain line ends
        text += line;
        text += '\n';
    }

    return WriteFileAtomically(path, text) ? StateSaveResult::WriteFailed : StateSaveResult::Saved;
}

std::optional<SettingLine> ParseSettingLine(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto parseDigits = [](std::string_view digits, long limit) -> std::optional<long> {
        if (digits.empty()) {
            return std::nullopt;
        }
        long result = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            result = result * 10 + (c - '0');
            if (result > limit) {
                return std::nullopt;
            }
        }
        return result;
    };
    const auto number = parseDigits(text.substr(0, comma), 999);
    const auto value = parseDigits(text.substr(comma + 1), 65535);
    if (!number || !value) {
        return std::nullopt;
    }
    return SettingLine{static_cast<int>(*number), static_cast<std::uint16_t>(*value)};
}

} // namespace zelmor::sim
