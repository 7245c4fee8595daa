/*
 * Reads, checks and writes settings files, which are text lines of the form number,value with #
 * comments. ParseSettingsFile splits the text into numbered lines and rejects those that are not
 * two decimal numbers. CheckSettingsFile then compares each line with the held model and the
 * limits, collecting refusals and one change per setting, which ApplySettingChanges stores as user
 * choices. SettingsFileText and SettingsListingText go the other way, writing the model out in the
 * same form, with an offered setting's name and shown value as a trailing comment. The remaining
 * functions turn numbers and refusals into catalogue texts in the chosen language.
 */
#include "customize/SettingsFile.h"

#include "customize/OfferedSettings.h"
#include "customize/SettingEncoding.h"
#include "customize/SettingNumbers.h"
#include "customize/SettingsExchange.h"
#include "platform/files/FileAccess.h"
#include "platform/text/Catalogue.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {
namespace {

// The UTF-8 byte order mark, which is skipped once at the very start of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    // Only spaces and tabs are stripped, at both ends; an all-blank text gives an empty view.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole of `text` as a decimal number, or nothing.
template <typename Number>
std::optional<Number> Decimal(std::string_view text) {
    Number number{};
    // from_chars takes a leading minus but no plus sign or space, fails on a number too large for
    // Number, and the end test refuses any trailing character, so "12a" gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::string Replaced(std::string_view pattern, std::string_view marker, std::string_view value) {
    std::string text(pattern);
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
        // Only the first occurrence of the marker is replaced; a pattern without it comes back
        // unchanged.
        text.replace(at, marker.size(), value);
    }
    return text;
}

// Whether `held` has a value of the setting to compare the file's with: every offered setting
// (the page shows one), any other only once the printer reported it.
bool HasHeldValue(const SettingValue& record, const OfferedSetting* offered) {
    return offered != nullptr || record.received;
}

// The value the printer reported for the setting, although no row of its list stands for it: a
// listing of that printer gives it back unchanged, so it is taken as "no change", never as a
// value to send.
bool IsPrintersOwnValue(const SettingValue& record, std::int32_t value) {
    return record.received && value == record.exchangedValue;
}

// The fault of a line on its own, or nothing; `change` is set when the line changes the held
// value.
std::optional<SettingsFileRefusal> OwnFault(const SettingsFileLine& line,
                                            const SettingValue* record,
                                            const CSettingLimits& limits,
                                            std::optional<SettingChange>& change) {
    const auto fault = [&line](SettingsFileFault why,
                               std::optional<CSettingLimits::Limits> bounds = std::nullopt) {
        // Every refusal made here carries 0 as the other line; only a Conflict names one.
        return SettingsFileRefusal{line.lineNumber, line.text, why, 0, bounds, line.number};
    };
    if (record == nullptr) {
        // A number with no model record is refused whatever its value.
        return fault(SettingsFileFault::NotASetting);
    }
    // A value the printer never reported is not known: the file's value is a change even when
    // it equals the tool's start value, so that it goes out whole.
    if (line.wireValue == record->value && record->Known()) {
        return std::nullopt;
    }
    const OfferedSetting* offered = FindOfferedSetting(line.number);
    if (!HasHeldValue(*record, offered)) {
        // A setting that is neither offered nor reported has nothing to compare with: the line
        // passes silently and produces no change.
        return std::nullopt;
    }
    if (offered == nullptr) {
        // Reported but not offered: a differing value is refused, since the page has no row for
        // it.
        return fault(SettingsFileFault::NotOffered);
    }
    const std::int32_t value = line.wireValue;
    if (offered->kind == OfferedKind::Number) {
        const std::optional<CSettingLimits::Limits> bounds = limits.Find(line.number);
        // A number setting's value must lie within its limits and within the five-digit range:
        // with limits 0..100, 150 is refused, and a setting with no limits refuses every differing
        // value.
        if (!bounds || value < bounds->lower || value > bounds->upper ||
            line.wireValue < kLowestSendable || line.wireValue > kHighestSendable) {
            return fault(SettingsFileFault::OutsideLimits, bounds);
        }
    } else if (!IsShowable(*offered, value) && !IsPrintersOwnValue(*record, value)) {
        return fault(SettingsFileFault::NotInList);
    }
    // The change carries the held value beside the new one, so a caller can show both.
    change = SettingChange{line.lineNumber, line.number, value, record->value};
    return std::nullopt;
}

} // namespace

SettingsFileContents ParseSettingsFile(std::string_view text) {
    SettingsFileContents contents;
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // Lines end at CR, LF or a CR LF pair taken as one end, so "1,2\r\n3,4" is two lines while
        // "1,2\n\r3,4" is three, the middle one empty.
        std::size_t end = text.find_first_of("\r\n", start);
        std::size_t next = end;
        if (end == std::string_view::npos) {
            end = text.size();
            next = end;
        } else {
            next =
                end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        const std::string_view line = text.substr(start, end - start);
        start = next;
        // Blank and comment-only lines are counted too, so a refusal names the line a user sees in
        // the file.
        ++lineNumber;
        const std::string_view content = Trim(line.substr(0, line.find('#')));
        if (content.empty()) {
            continue;
        }
        // Example: "015 , 00040 # width" is cut at '#', trimmed, and split at its first comma into
        // 15 and 40.
        const std::size_t comma = content.find(',');
        const std::optional<int> number = comma == std::string_view::npos
                                              ? std::nullopt
                                              : Decimal<int>(Trim(content.substr(0, comma)));
        const std::optional<std::int32_t> value =
            comma == std::string_view::npos
                ? std::nullopt
                : Decimal<std::int32_t>(Trim(content.substr(comma + 1)));
        // A missing comma, a text that is not a number, a second comma in the value ("1,2,3") and
        // a negative setting number all get the same fault; a negative value passes on to the
        // check.
        if (!number || !value || *number < 0) {
            contents.errors.push_back(
                {lineNumber, std::string(line), SettingsFileFault::NotNumberValue, 0, {}, 0});
            continue;
        }
        // The raw line text is kept, comment included, so refusal messages can quote it.
        contents.settings.push_back({lineNumber, std::string(line), *number, *value});
    }
    return contents;
}

SettingsFileCheck CheckSettingsFile(const std::vector<SettingsFileLine>& lines,
                                    const CSettingsModel& held, const CSettingLimits& limits) {
    SettingsFileCheck check;
    // Where each setting first stands, to name that line when a later one gives another value.
    std::map<int, const SettingsFileLine*> first;
    for (const SettingsFileLine& line : lines) {
        // emplace keeps an existing entry, so firstOne is the earliest line for this number, or
        // this line itself when it is the first.
        const SettingsFileLine& firstOne = *first.emplace(line.number, &line).first->second;
        std::optional<SettingChange> change;
        // A line's own fault is named first; a line fine on its own is named for disagreeing
        // with an earlier one.
        std::optional<SettingsFileRefusal> refusal =
            OwnFault(line, held.Find(line.number), limits, change);
        if (!refusal && firstOne.wireValue != line.wireValue) {
            refusal =
                SettingsFileRefusal{line.lineNumber,     line.text,    SettingsFileFault::Conflict,
                                    firstOne.lineNumber, std::nullopt, line.number};
        }
        if (refusal) {
            check.refusals.push_back(std::move(*refusal));
        } else if (change && &firstOne == &line) {
            // A repeat with the same value is the same change, counted once.
            check.changes.push_back(*change);
        }
    }
    return check;
}

void ApplySettingChanges(CSettingsModel& model, const std::vector<SettingChange>& changes) {
    for (const SettingChange& change : changes) {
        // A file's line gives the whole value.
        model.Choose(change.number, change.value);
    }
}

std::vector<SettingChange> SettingsFileDifferences(const std::vector<SettingsFileLine>& lines,
                                                   const CSettingsModel& held) {
    std::vector<SettingChange> differences;
    std::set<int> seen;
    for (const SettingsFileLine& line : lines) {
        const SettingValue* record = held.Find(line.number);
        // The number is marked seen before the other tests, so only a setting's first line is
        // looked at, even when that line matched; there is no limit, list or conflict test here.
        if (!seen.insert(line.number).second || record == nullptr ||
            !HasHeldValue(*record, FindOfferedSetting(line.number)) ||
            (line.wireValue == record->value && record->Known())) {
            continue;
        }
        differences.push_back(
            {line.lineNumber, line.number, line.wireValue, record->value, record->Known()});
    }
    return differences;
}

std::string SettingsFileText(const CSettingsModel& model,
                             const std::function<bool(int number)>& include, Language language) {
    std::string text;
    // Walks every setting number in ascending order, and include picks which are written; values
    // print signed with at least five characters, so -5 under setting 15 gives "015,-0005".
    for (const int number : kSettingNumbers) {
        const SettingValue* record = model.Find(number);
        if (record == nullptr || !include(number)) {
            continue;
        }
        char line[48];
        std::snprintf(line, sizeof line, "%03d,%05d", number, static_cast<int>(record->value));
        text += line;
        // Only offered settings get the trailing comment, and ParseSettingsFile drops everything
        // after '#', so reading the text back ignores it.
        if (const OfferedSetting* offered = FindOfferedSetting(number)) {
            text += "  # ";
            text += OfferedName(*offered, language);
            text += ": " + ShownValue(*offered, record->value, language);
        }
        text += '\n';
    }
    return text;
}

std::string SettingsListingText(const CSettingsModel& model, Language language) {
    std::string text;
    for (const int number : kSettingNumbers) {
        const SettingValue* record = model.Find(number);
        const OfferedSetting* offered = FindOfferedSetting(number);
        // Settings that are neither known nor offered are left out entirely.
        if (record == nullptr || (!record->Known() && offered == nullptr)) {
            continue;
        }
        if (record->Known()) {
            // Each known setting calls SettingsFileText with a filter that lets only its own
            // number through, producing exactly its one line.
            text += SettingsFileText(
                model, [number](int other) { return other == number; }, language);
            continue;
        }
        // A comment only: read back, the file leaves the setting as it is.
        char line[48];
        std::snprintf(line, sizeof line, "# %03d", number);
        text += line;
        text += "  # ";
        text += OfferedName(*offered, language);
        text += ": ";
        text += text::kSettingsFileTexts.In(language).notReceived;
        text += '\n';
    }
    return text;
}

std::string NotReceivedText(Language language) {
    return text::kSettingsFileTexts.In(language).notReceived;
}

std::string ShownSettingValue(int number, std::int32_t value, Language language) {
    // An offered setting shows its value as the page would; any other gets the plain decimal
    // number.
    if (const OfferedSetting* offered = FindOfferedSetting(number)) {
        return ShownValue(*offered, value, language);
    }
    return std::to_string(value);
}

std::string SettingName(int number, Language language) {
    const OfferedSetting* offered = FindOfferedSetting(number);
    // Empty for a setting the page does not offer.
    return offered == nullptr ? std::string() : std::string(OfferedName(*offered, language));
}

std::string RefusalReason(const SettingsFileRefusal& refusal, Language language) {
    const text::SettingsFileTexts& texts = text::kSettingsFileTexts.In(language);
    switch (refusal.fault) {
    case SettingsFileFault::NotNumberValue:
        return texts.notNumberValue;
    case SettingsFileFault::Conflict:
        // The earlier line's number replaces the %d marker as plain text, not through printf.
        return Replaced(texts.conflict, "%d", std::to_string(refusal.otherLine));
    case SettingsFileFault::NotASetting:
        return texts.notASetting;
    case SettingsFileFault::NotOffered:
        return texts.notOffered;
    case SettingsFileFault::OutsideLimits:
        // The limits appear as lower..upper, for example 0..100, or as nothing when the refusal
        // carries none.
        return Replaced(texts.outsideLimits, "%s",
                        refusal.limits ? std::to_string(refusal.limits->lower) + ".." +
                                             std::to_string(refusal.limits->upper)
                                       : std::string());
    case SettingsFileFault::NotInList: {
        // A list setting's codes are joined with commas, such as "0, 1, 2", into the takes-codes
        // text together with the setting's name; with no codes the plain not-in-list text is used.
        const std::span<const std::int32_t> codes = ListCodes(refusal.number);
        if (codes.empty()) {
            return texts.notInList;
        }
        std::string listed;
        for (const std::int32_t code : codes) {
            listed += (listed.empty() ? "" : ", ") + std::to_string(code);
        }
        return Replaced(Replaced(texts.takesCodes, "%n", SettingName(refusal.number, language)),
                        "%c", listed);
    }
    }
    // Reached only for a fault value outside the enumeration, which gives an empty reason.
    return {};
}

std::string MoreRefusalsText(std::size_t count, Language language) {
    // The count replaces the %zu marker as plain text.
    return Replaced(text::kSettingsFileTexts.In(language).moreLines, "%zu", std::to_string(count));
}

SettingsFileRead ReadSettingsFile(const std::string& path) {
    SettingsFileRead read;
    // The whole file is read with kMaxSettingsFileBytes in its read limits; the failure is stored
    // beside whatever text the read left.
    read.failure = ReadFileWhole(path, read.text, ReadLimits{true, kMaxSettingsFileBytes, nullptr});
    return read;
}

} // namespace zelmor
