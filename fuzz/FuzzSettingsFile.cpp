// The settings file that `zelmor settings send` and the window read is written by hand as often
// as by the program: every line must end up either as a setting or as a refused line, and the
// settings read must come back unchanged when written out the way the program lists them.
#include "customize/SettingsFile.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zelmor::ParseSettingsFile;
using zelmor::SettingsFileContents;
using zelmor::fuzz::Require;

// The lines that hold more than blanks and a comment, by number; CR, LF and CR LF end a line,
// a byte-order mark at the start is none of the text.
std::map<int, std::string> LinesWithContent(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    std::map<int, std::string> lines;
    std::string line;
    int lineNumber = 0;
    const auto end = [&] {
        ++lineNumber;
        const std::string content = line.substr(0, line.find('#'));
        if (content.find_first_not_of(" \t") != std::string::npos) {
            lines[lineNumber] = line;
        }
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            end();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) {
        end();
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SettingsFileContents contents = ParseSettingsFile(text);

    // Every line with content is accounted for once, as a setting or as an error, in order.
    std::map<int, std::string> unaccounted = LinesWithContent(text);
    int last = 0;
    std::size_t e = 0;
    for (const auto& setting : contents.settings) {
        for (; e < contents.errors.size() && contents.errors[e].lineNumber < setting.lineNumber;
             ++e) {
            Require(contents.errors[e].lineNumber > last, "errors come in line order");
            Require(unaccounted.erase(contents.errors[e].lineNumber) == 1,
                    "an error is a line with content");
            last = contents.errors[e].lineNumber;
        }
        Require(setting.lineNumber > last, "settings come in line order");
        Require(unaccounted.count(setting.lineNumber) == 1 &&
                    unaccounted[setting.lineNumber] == setting.text,
                "a setting is a line with content, its text the line's");
        unaccounted.erase(setting.lineNumber);
        last = setting.lineNumber;
    }
    for (; e < contents.errors.size(); ++e) {
        Require(contents.errors[e].lineNumber > last, "errors come in line order");
        Require(unaccounted.erase(contents.errors[e].lineNumber) == 1,
                "an error is a line with content");
        last = contents.errors[e].lineNumber;
    }
    Require(unaccounted.empty(), "every line with content is read");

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
