// The file that `zelmor settings send` reads is written by hand as often as by the tool: every
// line must end up either as a setting or as a refused line, and the settings read must come
// back unchanged when written out the way the tool lists them.
#include "cli/SettingsFile.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zelmor::cli::ParseSettingsFile;
using zelmor::cli::SettingsFileContents;
using zelmor::fuzz::Require;

// The numbers of the lines that hold more than blanks and a comment.
std::vector<int> LinesWithContent(const std::string& text) {
    std::vector<int> numbers;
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
            line.remove_suffix(1); // the CR of a CR LF line end
        }
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            numbers.push_back(lineNumber);
        }
    }
    return numbers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsFileContents contents = ParseSettingsFile(text);

    // Every line with content is accounted for once, as a setting or as an error, in order.
    std::vector<int> seen;
    std::size_t s = 0;
    std::size_t e = 0;
    while (s < contents.settings.size() || e < contents.errors.size()) {
        const bool takeSetting = e == contents.errors.size() ||
                                 (s < contents.settings.size() &&
                                  contents.settings[s].lineNumber < contents.errors[e].lineNumber);
        seen.push_back(takeSetting ? contents.settings[s++].lineNumber
                                   : contents.errors[e++].lineNumber);
    }
    const std::vector<int> expected = LinesWithContent(text);
    Require(seen == expected, "each line with content is read once, as a setting or an error");

    for (const auto& setting : contents.settings) {
        Require(setting.number >= 0, "a setting number is not negative");
        Require(setting.text.find('\n') == std::string::npos, "a line's text is one line");
        // The line on its own reads the same.
        const SettingsFileContents alone = ParseSettingsFile(setting.text);
        Require(alone.settings.size() == 1 && alone.errors.empty(),
                "a setting line reads as a setting on its own");
        Require(alone.settings[0].number == setting.number &&
                    alone.settings[0].wireValue == setting.wireValue,
                "a setting line reads the same on its own");
    }

    // Written out as the tool lists settings, with a comment after each, the file reads back as
    // the same settings.
    std::string listing;
    for (const auto& setting : contents.settings) {
        char line[64];
        std::snprintf(line, sizeof line, "%03d,%05d  # listed\r\n", setting.number,
                      static_cast<int>(setting.wireValue));
        listing += line;
    }
    const SettingsFileContents again = ParseSettingsFile(listing);
    Require(again.errors.empty(), "a listed setting is never refused");
    Require(again.settings.size() == contents.settings.size(), "every listed setting reads back");
    for (std::size_t i = 0; i < again.settings.size(); ++i) {
        Require(again.settings[i].number == contents.settings[i].number &&
                    again.settings[i].wireValue == contents.settings[i].wireValue,
                "a listed setting reads back equal");
    }
    return 0;
}
