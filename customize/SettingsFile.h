#pragma once

#include "customize/SettingLimits.h"
#include "customize/SettingsModel.h"
#include "platform/files/FileAccess.h"
#include "platform/text/Language.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor {

// A settings file is text that `diff` and version control read, the same for the window and the
// command-line tool: one line "NNN,VVVVV" per setting (its wire value), the name and shown value
// of an offered setting as a "#" comment after it.

// One line "number,value" of a settings file.
struct SettingsFileLine {
    int lineNumber = 0; // 1 for the file's first line
    std::string text;   // the line as written, without its line end
    int number = 0;
    std::int32_t wireValue = 0;
};

// Why a line of a settings file is refused.
enum class SettingsFileFault {
    NotNumberValue, // neither "number,value" nor a comment or blank
    Conflict,       // the setting stands on an earlier line (otherLine) with another value
    NotASetting,    // no setting has the number
    NotOffered,     // a change to a setting that the window does not offer
    OutsideLimits,  // a number outside the setting's limits (limits) or beyond five digits
    NotInList,      // no code of the setting's list, no OFF or ON, no byte of switches
};

struct SettingsFileRefusal {
    int lineNumber = 0;
    std::string text;
    SettingsFileFault fault = SettingsFileFault::NotNumberValue;
    int otherLine = 0;                            // Conflict: the earlier line
    std::optional<CSettingLimits::Limits> limits; // OutsideLimits: the setting's limits
    int number = 0;                               // the line's setting, when it has one
};

struct SettingsFileContents {
    std::vector<SettingsFileLine> settings;
    // Lines that are not "number,value"; the file is refused whole when any is here.
    std::vector<SettingsFileRefusal> errors;
};

// Reads a settings file: lines of decimal "number,value" (a "-" may lead the value), blanks
// around them and a "#" comment after them allowed; blank lines and lines that are a comment
// only are skipped. CR, LF and CR LF each end a line, so a file from any system reads line by
// line; a UTF-8 byte-order mark at the start is skipped.
[[nodiscard]] SettingsFileContents ParseSettingsFile(std::string_view text);

// A value of the file that differs from the one held (both wire values).
struct SettingChange {
    int lineNumber = 0;
    int number = 0;
    std::int32_t value = 0;
    std::int32_t heldValue = 0;
    // The held value is the printer's or the user's: otherwise it is no value to show.
    bool heldKnown = true;
};

struct SettingsFileCheck {
    std::vector<SettingChange> changes; // in the file's order
    std::vector<SettingsFileRefusal> refusals;
};

// Checks the file's settings against the values `held` holds, as a Send would change them: a
// setting that stands on an earlier line with another value is refused, naming that line (with
// the same value it is read once); a value equal to the held one is no change; a change must be to
// a setting the window offers, a number within `limits` (bounds included) and five digits, a code
// of a list (or the value the printer reported for it, which is no change), OFF or ON, or a byte
// of switches. A setting the window does not offer and `held` never
// received from a printer has no value to compare with and is passed over: it is never sent.
[[nodiscard]] SettingsFileCheck CheckSettingsFile(const std::vector<SettingsFileLine>& lines,
                                                  const CSettingsModel& held,
                                                  const CSettingLimits& limits);

// Takes the changes as the user's edits, so that a Send sends exactly those.
void ApplySettingChanges(CSettingsModel& model, const std::vector<SettingChange>& changes);

// The file's settings whose value differs from the held one (a setting's first line only), for a
// side-by-side view; settings
// the window does not offer and `held` never received are left out, as CheckSettingsFile does.
[[nodiscard]] std::vector<SettingChange>
SettingsFileDifferences(const std::vector<SettingsFileLine>& lines, const CSettingsModel& held);

// The text of a settings file: the settings `include` takes, in number order, each as
// "NNN,VVVVV", with "  # name: shown value" for an offered one, in the language (0 Japanese,
// any other value English), one line ending in LF each.
[[nodiscard]] std::string SettingsFileText(const CSettingsModel& model,
                                           const std::function<bool(int number)>& include,
                                           Language language);

// The text of what the page holds: every setting whose value is known (reported by the printer
// or given whole by the user) as SettingsFileText writes it, and every offered setting whose value
// is not known as a comment line "# NNN  # name: not received", so that no guessed value is
// written and reading the file back changes nothing there.
[[nodiscard]] std::string SettingsListingText(const CSettingsModel& model, Language language);

// The text of a held value that is not known (no printer reported it): "not received".
[[nodiscard]] std::string NotReceivedText(Language language);

// How a setting's (wire) value shows beside another: as the page shows it for an offered
// setting, as the number for any other.
[[nodiscard]] std::string ShownSettingValue(int number, std::int32_t value, Language language);

// The name the window gives the setting, or an empty string when it does not offer it.
[[nodiscard]] std::string SettingName(int number, Language language);

// Why a line was refused, in the language: "not a setting number", "outside the setting's
// limits (0..255)", "Paper Type takes 0, 48, 49, 64, 65" and so on.
[[nodiscard]] std::string RefusalReason(const SettingsFileRefusal& refusal, Language language);

// A refused file lists no more than this many of its bad lines, then how many more there are:
// a large file that is no settings file would otherwise flood the screen.
inline constexpr std::size_t kListedRefusals = 20;

// The line after the listed ones: "... and 5 more bad lines".
[[nodiscard]] std::string MoreRefusalsText(std::size_t count, Language language);

// The largest settings file that is read: a full listing is some 10 KiB.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

struct SettingsFileRead {
    std::string text;
    FileFailure failure; // empty when the file was read
};

// Reads a settings file whole. The file is opened without blocking, so that a FIFO without a
// writer cannot hang the caller, and must be a regular file of at most kMaxSettingsFileBytes.
[[nodiscard]] SettingsFileRead ReadSettingsFile(const std::string& path);

} // namespace zelmor
