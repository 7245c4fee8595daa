// The tool's texts: causes of a failed open in both languages.

#include "cli/CliTexts.h"

#include <cerrno>
#include <gtest/gtest.h>

using zelmor::cli::OpenCauseText;
using zelmor::cli::Printable;
using zelmor::cli::TextsFor;
using zelmor::comm::OpenCause;
using zelmor::comm::OpenFailure;

namespace {

struct CauseCase {
    int language;
    OpenFailure failure;
    const char* text;
};

TEST(CliTexts, CausesOfAFailedOpen) {
    const CauseCase cases[] = {
        {1, {OpenCause::NoDevice, ENOENT, "/dev/x", ""}, "no such device"},
        {1, {OpenCause::Busy, EBUSY, "/dev/x", ""}, "device busy (another program has it open)"},
        {1,
         {OpenCause::PermissionDenied, EACCES, "/dev/x", "uucp"},
         "permission denied (join group uucp)"},
        {1,
         {OpenCause::PermissionDenied, EACCES, "/dev/x", ""},
         "permission denied (join group dialout)"},
        {1, {OpenCause::NotSerial, ENOTTY, "/dev/x", ""}, "not a serial device"},
        {1, {OpenCause::Other, EROFS, "/dev/x", ""}, "Read-only file system"},
        {1, {OpenCause::None, 0, "/dev/x", ""}, "the device refuses the line settings"},
        {0, {OpenCause::NoDevice, ENOENT, "/dev/x", ""}, "デバイスがありません"},
        {0,
         {OpenCause::PermissionDenied, EACCES, "/dev/x", "dialout"},
         "アクセスが許可されていません（グループ dialout に参加してください）"},
        {0, {OpenCause::Busy, EBUSY, "/dev/x", ""}, "デバイスは他のプログラムが使用中です"},
        {1,
         {OpenCause::LineSettings, 0, "/dev/x", "", false, "", "parity even"},
         "the device refuses the line settings: parity even"},
        {1,
         {OpenCause::PermissionDenied, EACCES, "/dev/x", "root", true, "root"},
         "permission denied (only its owner, root, may open it)"},
        {0,
         {OpenCause::PermissionDenied, EACCES, "/dev/x", "root", true, "root"},
         "アクセスが許可されていません（所有者 root だけが開けます）"},
    };
    for (const CauseCase& c : cases) {
        EXPECT_EQ(OpenCauseText(TextsFor(c.language), c.failure), c.text);
    }
}

TEST(CliTexts, AnyLanguageButZeroIsEnglish) {
    EXPECT_STREQ(TextsFor(0).cannotConnect, "通信できませんでした");
    EXPECT_STREQ(TextsFor(1).cannotConnect, "Can't Connect To Maintenance");
    EXPECT_STREQ(TextsFor(-3).cannotConnect, "Can't Connect To Maintenance");
    EXPECT_STREQ(TextsFor(1).sendFinished, "Finish Send Data");
}

} // namespace

struct PrintableCase {
    const char* what;
    std::string text;
    std::string shown;
};

// What reaches a terminal: control characters and broken UTF-8 as \xNN, text as it is.
TEST(CliTexts, PrintableEscapesWhatATerminalWouldActOn) {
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
