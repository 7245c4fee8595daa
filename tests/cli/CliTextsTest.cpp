// The tool's texts in both languages.

#include "cli/CliTexts.h"

#include <gtest/gtest.h>

using zelmor::Language;
using zelmor::LanguageFromCode;
using zelmor::cli::OpenCauseText;
using zelmor::cli::Printable;
using zelmor::cli::TextsFor;

namespace {

// LanguageFromCode(-3) stands for a code outside the known ones, and the test expects it to give
// the English texts, just as Language::English does.
TEST(CliTexts, AnyLanguageButZeroIsEnglish) {
    EXPECT_STREQ(TextsFor(Language::Japanese).cannotConnect, "通信できませんでした");
    EXPECT_STREQ(TextsFor(Language::English).cannotConnect, "Can't Connect To Maintenance");
    EXPECT_STREQ(TextsFor(LanguageFromCode(-3)).cannotConnect, "Can't Connect To Maintenance");
    EXPECT_STREQ(TextsFor(Language::English).sendFinished, "Finish Send Data");
    // The causes, shared with the window, follow the same choice.
    zelmor::comm::OpenFailure missing;
    missing.cause = zelmor::comm::OpenCause::NoDevice;
    // OpenCauseText reads the cause from the failure and its words from the chosen table, so
    // NoDevice comes out in Japanese or English by the same choice.
    EXPECT_EQ(OpenCauseText(TextsFor(Language::Japanese), missing), "デバイスがありません");
    EXPECT_EQ(OpenCauseText(TextsFor(LanguageFromCode(-3)), missing), "no such device");
}

} // namespace

// One row for the Printable and JsonString tests: what labels a failure, text is the input and
// shown is the expected output.
struct PrintableCase {
    const char* what;
    std::string text;
    std::string shown;
};

// What reaches a terminal: control characters and broken UTF-8 as \xNN, text as it is.
TEST(CliTexts, PrintableEscapesWhatATerminalWouldActOn) {
    // Valid multi-byte UTF-8 such as Japanese or a four-byte character passes unchanged; overlong
    // forms, surrogates, code points past U+10FFFF and cut sequences are escaped byte by byte.
    const PrintableCase cases[] = {
        {"plain text", "a/b c-d.txt", "a/b c-d.txt"},
        {"Japanese", "通信できませんでした", "通信できませんでした"},
        {"escape and bell", "x\x1b[2J\x07y", "x\\x1b[2J\\x07y"},
        {"line ends and tab", "a\r\n\tb", "a\\x0d\\x0a\\x09b"},
        {"delete", "\x7f", "\\x7f"},
        {"C1 control (U+009B)", "\xc2\x9b", "\\xc2\\x9b"},
        {"a stray continuation byte",
         "\x80"
         "a",
         "\\x80a"},
        {"a lone lead byte at the end", "a\xc3", "a\\xc3"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(Printable(c.text), c.shown) << c.what;
    }
}

TEST(CliTexts, EveryJsonStringIsValidUtf8WithControlsAndStrayBytesEscaped) {
    const PrintableCase cases[] = {
        {"plain", "COM1", "\"COM1\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line ends and tab", "a\r\n\tb", "\"a\\r\\n\\tb\""},
        {"other C0 controls and DEL", std::string("a\x01\x1b\x7f", 4),
         "\"a\\u0001\\u001b\\u007f\""},
        {"a C1 control", "a\xc2\x9b", "\"a\\u009b\""},
        {"Japanese passes", "通信", "\"通信\""},
        {"a stray byte", "a\xff", "\"a\\\\xff\""},
        {"a cut sequence", "a\xe3\x81", "\"a\\\\xe3\\\\x81\""},
        {"an overlong slash", "\xc0\xaf", "\"\\\\xc0\\\\xaf\""},
        {"a surrogate", "\xed\xa0\x80", "\"\\\\xed\\\\xa0\\\\x80\""},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(zelmor::cli::JsonString(c.text), c.shown) << c.what;
    }
}

TEST(CliTexts, ALongEchoedLineIsCutAtACharacterWithItsLengthTold) {
    EXPECT_EQ(zelmor::cli::PrintableLine("short"), "short");
    // The second argument caps the kept input: 10 of the 1048576 'x' bytes are kept, then the full
    // byte count is told.
    EXPECT_EQ(zelmor::cli::PrintableLine(std::string(1 << 20, 'x'), 10),
              "xxxxxxxxxx... (1048576 bytes)");
    // 4 Japanese characters of 3 bytes: a cut at byte 7 keeps the first two whole.
    EXPECT_EQ(zelmor::cli::PrintableLine("通信通信", 7), "通信... (12 bytes)");
    // The cap counts input bytes, not escaped output: two \x01 bytes are kept, and each shows as
    // four characters.
    EXPECT_EQ(zelmor::cli::PrintableLine(std::string(300, '\x01'), 2), "\\x01\\x01... (300 bytes)");
}
