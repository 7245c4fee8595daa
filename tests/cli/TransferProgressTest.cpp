// The firmware load's progress, with time moved by hand.

#include "cli/TransferProgress.h"

#include <gtest/gtest.h>
#include <sstream>

using zelmor::cli::TransferProgress;
using namespace std::chrono_literals;

namespace {

// Checks the progress report of the firmware load with times given by hand. Every time point is an
// offset from kStart, the clock's default value, so no result depends on the real clock. A
// TransferProgress writes to a stream, either as a bar redrawn in place or as plain lines, for a
// total byte count that starts at kStart. Update reports the bytes done and the NAK count at a
// given time, Finish prints the summary line, and Abandon ends a bar that will not be completed.
const TransferProgress::TimePoint kStart{};

// The bar has 30 cells, and 500 of 1000 fills 15. The rate is 500 bytes over 5 s, which is 100
// B/s, and the remaining 500 bytes at that rate take 0:05. With no time gone the rate is 0 and the
// time left is "--:--". A total of 0 shows as full. For the last case, 36000 bytes left at 100 B/s
// is 360 s, shown as 6:00.
TEST(TransferProgress, BarFigures) {
    EXPECT_EQ(TransferProgress::BarText(0, 1000, 0, 0.0),
              "[..............................] 0/1000 bytes   0%       0 B/s --:-- left NAK 0");
    EXPECT_EQ(TransferProgress::BarText(500, 1000, 2, 5.0),
              "[###############...............] 500/1000 bytes  50%     100 B/s 0:05 left NAK 2");
    EXPECT_EQ(TransferProgress::BarText(1000, 1000, 0, 10.0),
              "[##############################] 1000/1000 bytes 100%     100 B/s 0:00 left NAK 0");
    EXPECT_EQ(TransferProgress::BarText(0, 0, 0, 1.0),
              "[##############################] 0/0 bytes 100%       0 B/s --:-- left NAK 0");
    EXPECT_TRUE(TransferProgress::BarText(100, 36100, 0, 1.0).ends_with(" 6:00 left NAK 0"));
}

// Each update crosses one more tenth at 128 bytes per second, so each one prints a line. The NAK
// figure is the value passed to that call, not a running total: it shows 1 only at 640. Finish
// adds the summary line: 1280 bytes in 10 s is 128 bytes/s.
TEST(TransferProgress, PlainLinesAtEveryTenth) {
    std::ostringstream out;
    TransferProgress progress(out, false, 1280, kStart);
    for (std::uint64_t done = 128; done <= 1280; done += 128) {
        progress.Update(done, done == 640 ? 1 : 0, kStart + std::chrono::seconds(done / 128));
    }
    progress.Finish(kStart + 10s);
    EXPECT_EQ(out.str(), "128/1280 bytes 10% 128 B/s NAK 0\n"
                         "256/1280 bytes 20% 128 B/s NAK 0\n"
                         "384/1280 bytes 30% 128 B/s NAK 0\n"
                         "512/1280 bytes 40% 128 B/s NAK 0\n"
                         "640/1280 bytes 50% 128 B/s NAK 1\n"
                         "768/1280 bytes 60% 128 B/s NAK 0\n"
                         "896/1280 bytes 70% 128 B/s NAK 0\n"
                         "1024/1280 bytes 80% 128 B/s NAK 0\n"
                         "1152/1280 bytes 90% 128 B/s NAK 0\n"
                         "1280/1280 bytes 100% 128 B/s NAK 0\n"
                         "1280 bytes in 10.00 s, 128 bytes/s\n");
}

// These are 512 updates at one instant, but plain output prints only when a new tenth is crossed,
// which gives 10 lines. Finish is not called, so no summary line is added.
TEST(TransferProgress, ManySmallStepsGiveOneLinePerTenth) {
    std::ostringstream out;
    TransferProgress progress(out, false, 65536, kStart);
    for (std::uint64_t done = 128; done <= 65536; done += 128) {
        progress.Update(done, 0, kStart + 1s);
    }
    std::size_t lines = 0;
    for (const char c : out.str()) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 10u);
}

// Each draw begins with "\r". The update at 110 ms comes 100 ms after the first draw at 10 ms, so
// it is drawn. The final byte count is drawn even 10 ms later. No "\n" may appear before Finish.
TEST(TransferProgress, TheBarIsRedrawnInPlaceAtMostEveryTenthOfASecond) {
    std::ostringstream out;
    TransferProgress progress(out, true, 1000, kStart);
    progress.Update(100, 0, kStart + 10ms);   // drawn: the first
    progress.Update(200, 0, kStart + 50ms);   // too soon
    progress.Update(300, 0, kStart + 110ms);  // drawn
    progress.Update(1000, 0, kStart + 120ms); // drawn: the end
    const std::string text = out.str();
    std::size_t draws = 0;
    for (const char c : text) {
        draws += c == '\r' ? 1 : 0;
    }
    EXPECT_EQ(draws, 3u);
    EXPECT_EQ(text.find("200/1000"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    progress.Finish(kStart + 1s);
    EXPECT_NE(out.str().find("1000/1000 bytes 100%"), std::string::npos);
    // Finish ends the bar's line with "\n" before the summary: 1000 bytes over 1 s is 1000
    // bytes/s.
    EXPECT_TRUE(out.str().ends_with("\n1000 bytes in 1.00 s, 1000 bytes/s\n")) << out.str();
}

// Abandon before anything is drawn writes nothing. After a draw it ends the bar's line so that
// later output starts on a fresh line.
TEST(TransferProgress, AnAbandonedBarEndsItsLine) {
    std::ostringstream out;
    TransferProgress progress(out, true, 1000, kStart);
    progress.Abandon();
    EXPECT_EQ(out.str(), "");
    progress.Update(100, 0, kStart + 1s);
    progress.Abandon();
    EXPECT_TRUE(out.str().ends_with("\n"));
}

} // namespace
