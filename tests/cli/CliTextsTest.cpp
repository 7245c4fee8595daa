// The tool's texts: causes of a failed open in both languages.

#include "cli/CliTexts.h"

#include <cerrno>
#include <gtest/gtest.h>

using zelmor::cli::OpenCauseText;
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
