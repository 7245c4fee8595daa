// The virtual printer's own line settings, in its engine: what it makes of bytes that arrive at
// other settings than its own, and what the host gets back then.

#include "link/PrinterSearch.h"
#include "sim/PrinterEngine.h"

#include <gtest/gtest.h>
#include <string>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using comm::LineFormat;

// kOwn goes into options.serial as the engine's own setting; kOther differs from it only in the
// rate, 9600 against 19200, so every mismatch below turns on the rate alone.
const LineFormat kOwn{19200, 8, LineFormat::Parity::Even, 1};
const LineFormat kOther{9600, 8, LineFormat::Parity::Even, 1};

// Drains everything the engine has produced so far, so each call sees only output made since the
// previous one.
std::string Take(PrinterEngine& engine) {
    const std::vector<std::uint8_t> bytes = engine.TakeOutput();
    return {bytes.begin(), bytes.end()};
}

void Feed(PrinterEngine& engine, const std::string& text, PrinterEngine::TimePoint now) {
    engine.Feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, now);
}

// Judges output the way the host's search does, by running its settings-answer recognizer over
// every byte, rather than by comparing text.
bool LooksLikeAnAnswer(const std::string& bytes) {
    link::SettingsAnswerCheck check;
    for (const char c : bytes) {
        check.Feed(static_cast<std::uint8_t>(c));
    }
    return check.Recognized();
}

TEST(PrinterLineSettings, AnswersOnlyAtItsOwnSettings) {
    // Both modes go through the same three steps (other settings, none, own settings); they differ
    // only in whether a mismatched request gets noise or nothing.
    for (const MismatchAnswer mode : {MismatchAnswer::Nothing, MismatchAnswer::Noise}) {
        SCOPED_TRACE(mode == MismatchAnswer::Nothing ? "nothing" : "noise");
        SimOptions options;
        options.serial = kOwn;
        options.mismatchAnswer = mode;
        PrinterEngine engine(options, nullptr);
        const auto now = PrinterEngine::TimePoint{} + 1h;

        engine.SetHostLine(kOther);
        EXPECT_FALSE(engine.LineMatches());
        Feed(engine, "0,0\r\n", now);
        const std::string mismatched = Take(engine);
        EXPECT_EQ(mismatched.empty(), mode == MismatchAnswer::Nothing);
        EXPECT_FALSE(LooksLikeAnAnswer(mismatched));

        // No host settings at all must be treated like foreign ones, so the expectation is the
        // same as at kOther.
        engine.SetHostLine(std::nullopt);
        Feed(engine, "0,0\r\n", now);
        EXPECT_EQ(Take(engine).empty(), mode == MismatchAnswer::Nothing)
            << "settings the printer cannot read are not its own";

        engine.SetHostLine(kOwn);
        EXPECT_TRUE(engine.LineMatches());
        Feed(engine, "0,0\r\n", now);
        const std::string answer = Take(engine);
        EXPECT_TRUE(LooksLikeAnAnswer(answer));
        // Recognition alone does not prove the answer is whole; its last line must be the commit
        // line.
        EXPECT_TRUE(answer.ends_with("999,00000\r\n"));
    }
}

TEST(PrinterLineSettings, ALineBrokenByOtherSettingsIsDropped) {
    SimOptions options;
    options.serial = kOwn;
    PrinterEngine engine(options, nullptr);
    const auto now = PrinterEngine::TimePoint{} + 1h;
    engine.SetHostLine(kOwn);
    // The request is broken by one byte that arrives at other settings; the engine must drop the
    // partial "0," so that "0\r\n" is read alone and answers nothing.
    Feed(engine, "0,", now);
    engine.SetHostLine(kOther);
    Feed(engine, "x", now);
    engine.SetHostLine(kOwn);
    Feed(engine, "0\r\n", now);
    EXPECT_EQ(Take(engine), "") << "\"0,\" and \"0\" were never one request";
    // A fresh request right after shows that the line reader has recovered.
    Feed(engine, "0,0\r\n", now);
    EXPECT_TRUE(LooksLikeAnAnswer(Take(engine)));
}

TEST(PrinterLineSettings, AnswerGarbledWhenTheHostTurnsAwayMidway) {
    SimOptions options;
    options.serial = kOwn;
    options.mismatchAnswer = MismatchAnswer::Noise;
    options.lineRateBps = 19200;
    PrinterEngine engine(options, nullptr);
    auto now = PrinterEngine::TimePoint{} + 1h;
    engine.SetHostLine(kOwn);
    // At 19200 bps a byte takes 10/19200 s, about 0.52 ms, so after 100 ms fewer than 200 bytes
    // have left, which is still enough for the recognizer to accept the start of the answer.
    Feed(engine, "0,0\r\n", now);
    now += 100ms;
    engine.Tick(now);
    const std::string first = Take(engine);
    EXPECT_TRUE(LooksLikeAnAnswer(first));
    engine.SetHostLine(kOther);
    // Ten seconds is far more than the rest of the answer needs, so every remaining byte leaves
    // after the switch to kOther and comes out as noise.
    now += 10s;
    engine.Tick(now);
    const std::string rest = Take(engine);
    EXPECT_FALSE(rest.empty());
    EXPECT_EQ(rest.find("999,00000"), std::string::npos);
    EXPECT_FALSE(LooksLikeAnAnswer(rest));
}

} // namespace
} // namespace zelmor::sim
