/*
 * Checks ReadableBytes: the result is wrapped in double quotes, CR and LF appear as \r and \n,
 * quotes and backslashes get a backslash, other unprintable bytes become two-digit hex escapes,
 * and empty input gives "".
 */
#include "sim/Readable.h"

#include <gtest/gtest.h>

namespace zelmor::sim {
namespace {

TEST(SimReadable, ShowsBytesAsQuotedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"0,0\r\n", R"("0,0\r\n")"},
        {std::string("\x00?\xff", 3), R"("\x00?\xff")"},
        {"\x15\x06\x18", R"("\x15\x06\x18")"},
        {"say \"hi\" \\", R"("say \"hi\" \\")"},
        {"", R"("")"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(ReadableBytes(bytes), text);
    }
}

} // namespace
} // namespace zelmor::sim
