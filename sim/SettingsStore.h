#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelmor::sim {

// Result of reading the state file.
enum class StateLoadResult {
    Loaded,             // every line was a setting and was taken
    LoadedWithBadLines, // the good lines were taken, the others skipped
    Missing,            // no such file; the start values stay
    Unreadable,         // the file exists but could not be read; the start values stay
};

// Result of writing the state file.
enum class StateSaveResult {
    Saved,       // the file now holds every setting
    WriteFailed, // the old file (if any) is unchanged
};

// The printer's settings: one 16-bit wire value per setting number, exactly the numbers the
// maintenance tool knows. Values are kept as they travel on the line, so list settings hold their
// printer codes, not list positions.
class SettingsStore {
public:
    static constexpr int kSettingCount = 214;

    // Every setting at its start value (plausible for a fresh printer, inside the built-in limits).
    SettingsStore();

    [[nodiscard]] static bool IsSetting(int number);

    // The value of a setting; empty for a number that is not one.
    [[nodiscard]] std::optional<std::uint16_t> Get(int number) const;

    // Stores a value; false (and nothing changes) for a number that is not a setting.
    [[nodiscard]] bool Set(int number, std::uint16_t value);

    // The answer to a settings request: one "%03d,%05d\r\n" line per setting in number order,
    // then "999,00000\r\n".
    [[nodiscard]] std::vector<std::string> AnswerLines() const;

    // Takes the values of a file of "NNN,VVVVV" lines; lines that are not settings are skipped.
    [[nodiscard]] StateLoadResult Load(const std::string& path);

    // Replaces the file with every setting as a "NNN,VVVVV" line; never leaves a half-written file.
    [[nodiscard]] StateSaveResult Save(const std::string& path) const;

private:
    std::map<int, std::uint16_t> m_values;
};

// Parses "NNN,VVVVV": two runs of decimal digits around one comma, the number below 1000 and the
// value below 65536. Empty for anything else.
struct SettingLine {
    int number = 0;
    std::uint16_t value = 0;
};
[[nodiscard]] std::optional<SettingLine> ParseSettingLine(std::string_view text);

} // namespace zelmor::sim
