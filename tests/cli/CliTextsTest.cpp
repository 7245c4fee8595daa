// The tool's texts in both languages.

#include "cli/CliTexts.h"

#include <gtest/gtest.h>

using zelmor::cli::OpenCauseText;
using zelmor::cli::TextsFor;

namespace {

TEST(CliTexts, AnyLanguageButZeroIsEnglish) {
    EXPECT_STREQ(TextsFor(0).cannotConnect, "通信できませんでした");
    EXPECT_STREQ(TextsFor(1).cannotConnect, "Can't Connect To Maintenance");
    EXPECT_STREQ(TextsFor(-3).cannotConnect, "Can't Connect To Maintenance");
    EXPECT_STREQ(TextsFor(1).sendFinished, "Finish Send Data");
    // The causes, shared with the window, follow the same choice.
    zelmor::comm::OpenFailure missing;
    missing.cause = zelmor::comm::OpenCause::NoDevice;
    EXPECT_EQ(OpenCauseText(TextsFor(0), missing), "デバイスがありません");
    EXPECT_EQ(OpenCauseText(TextsFor(-3), missing), "no such device");
}

} // namespace
