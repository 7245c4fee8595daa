/*
 * Splits the text into lines at each LF, drops a CR before the line end, cuts each line at its
 * first "#", trims blanks and tabs, and skips what is left empty. A remaining line must be two
 * whole decimals around its first comma, the first not negative. Such a line becomes a setting, in
 * file order; any other line becomes an error. Both carry the 1-based line number and the line
 * with its comment kept.
 */
#include "cli/SettingsFile.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace zelmor::cli {
namespace {

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank was found, so a last non-blank exists too: " 12\t" gives "12".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole of `text` as a decimal number, or nothing.
template <typename Number>
std::optional<Number> Decimal(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars takes no leading blank or "+", but it does take "-", and an overflow is an error
    // too; "12x" stops early and is refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

SettingsFileContents ParseSettingsFile(const std::string& text) {
    SettingsFileContents contents;
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string_view content = line.substr(0, line.find('#'));
        content = Trim(content);
        if (content.empty()) {
            continue;
        }
        const std::size_t comma = content.find(',');
        // Only the first comma splits: "281,12,3" leaves "12,3" as the value, which is refused.
        const std::optional<int> number = comma == std::string_view::npos
                                              ? std::nullopt
                                              : Decimal<int>(Trim(content.substr(0, comma)));
        const std::optional<std::int32_t> value =
            comma == std::string_view::npos
                ? std::nullopt
                : Decimal<std::int32_t>(Trim(content.substr(comma + 1)));
        // Decimal accepts a minus, so "-5,3" is refused here by the number check while "5,-3"
        // passes.
        if (!number || !value || *number < 0) {
            contents.errors.push_back({lineNumber, std::string(line)});
            continue;
        }
        contents.settings.push_back({lineNumber, std::string(line), *number, *value});
    }
    return contents;
}

} // namespace zelmor::cli
