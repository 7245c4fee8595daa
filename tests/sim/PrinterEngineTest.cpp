/*
 * These tests drive PrinterEngine without a device. Bytes go in through Feed with a time, time
 * moves on through Tick, and output is taken with TakeOutput; NextDeadline tells when the engine
 * next needs a Tick. The Printer helper bundles these calls on a hand-moved clock and keeps every
 * output piece with its time. The cases cover the command-mode line reader and its settings
 * answers, commits to a state file, the XMODEM firmware receiver and its time-outs, the fault
 * switches in SimOptions, and line-rate pacing of input and output.
 */
#include "sim/PrinterEngine.h"

#include "tests/sim/XmodemFrames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <random>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using test::AsText;
using test::BlockData;
using test::Frame;
using TimePoint = PrinterEngine::TimePoint;

// An engine on a hand-moved clock; its output is collected as text.
class Printer {
public:
    explicit Printer(SimOptions options = {}) : m_engine(std::move(options), nullptr) {}

    // Gives tests the engine's own queries; feeding and advancing go through the wrappers so that
    // output is always collected.
    PrinterEngine* operator->() { return &m_engine; }

    // Under pacing the engine may produce nothing yet at this time; bytes then appear only on a
    // later Advance.
    void Feed(std::string_view text) {
        m_engine.Feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      m_now);
        Collect();
    }
    // Ticking at the new time lets every deadline up to it fire before output is collected.
    void Advance(std::chrono::nanoseconds step) {
        m_now += step;
        m_engine.Tick(m_now);
        Collect();
    }
    // Moves the clock from deadline to deadline until nothing waits for the time or limit is
    // reached.
    void RunFor(std::chrono::nanoseconds limit) {
        const TimePoint end = m_now + limit;
        while (const auto next = m_engine.NextDeadline()) {
            // A deadline past the limit ends the run without moving the clock there, so the clock
            // stops at the last deadline inside the limit.
            if (*next > end) {
                break;
            }
            // The max keeps the clock from running backwards when a deadline already lies in the
            // past; the engine is then ticked at the current time.
            Advance(std::max(*next - m_now, std::chrono::nanoseconds{0}));
        }
    }
    // Returns the text produced since the last call and empties it. Chunks are kept apart and are
    // never cleared.
    std::string Output() { return std::exchange(m_output, std::string()); }
    TimePoint Now() const { return m_now; }
    std::vector<std::pair<TimePoint, std::string>> Chunks() const { return m_chunks; }

private:
    // One chunk is recorded for each Feed or Advance that produced output, stamped with the clock
    // at that moment. Pacing and fragment tests count these chunks and read their times.
    void Collect() {
        const std::vector<std::uint8_t> out = m_engine.TakeOutput();
        if (!out.empty()) {
            m_output.append(out.begin(), out.end());
            m_chunks.emplace_back(m_now, std::string(out.begin(), out.end()));
        }
    }

    TimePoint m_now = TimePoint{} + 1h;
    PrinterEngine m_engine;
    std::string m_output;
    std::vector<std::pair<TimePoint, std::string>> m_chunks;
};

// The default store gives the answer a fresh engine sends to "0,0"; with the default store this is
// 215 lines of 11 bytes, 2365 bytes in all.
std::string FullAnswer(const SettingsStore& store = SettingsStore()) {
    std::string text;
    for (const std::string& line : store.AnswerLines()) {
        text += line;
    }
    return text;
}

// The EXPECT fails the test if the number is not a setting, so an expected answer never quietly
// equals the default.
std::string WithSetting(int number, std::uint16_t value) {
    SettingsStore store;
    EXPECT_TRUE(store.Set(number, value));
    return FullAnswer(store);
}

// Exchanges in command mode: what goes in, what comes out in reply to it and to a following
// settings request.
TEST(SimPrinterEngine, SettingsExchanges) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::string answer = FullAnswer();
    const std::string longLine(1000, '7');
    // Each input is followed by a request where needed, so an ignored line shows up as the default
    // answer. In the length cases, 253 zeros plus "1,3" is 256 characters and sets setting 1,
    // while 256 zeros plus "1" is 257 characters and is dropped.
    const Case cases[] = {
        {"settings request", "0,0\r\n", answer},
        {"request with a bare LF", "0,0\n", answer},
        {"request in three-digit form", "000,00000\r\n", answer},
        {"a setting changes the answer", "016,00003\r\n0,0\r\n", WithSetting(16, 3)},
        {"the largest value", "281,65535\r\n0,0\r\n", WithSetting(281, 65535)},
        {"short digits are a setting too", "16,3\r\n0,0\r\n", WithSetting(16, 3)},
        {"a number that is no setting is ignored", "005,00007\r\n0,0\r\n", answer},
        {"a value beyond 16 bits is ignored", "016,65536\r\n0,0\r\n", answer},
        {"a line with letters is ignored", "12a,5\r\n0,0\r\n", answer},
        {"two commas are ignored", "1,2,3\r\n0,0\r\n", answer},
        {"an empty line is ignored", "\r\n\r\n0,0\r\n", answer},
        {"number 0 with a value is no request", "0,5\r\n", ""},
        {"an overlong line is ignored whole", longLine + ",5\r\n0,0\r\n", answer},
        {"a line of 257 bytes is too long", std::string(256, '0') + "1\r\n0,0\r\n", answer},
        {"a line of 256 bytes is read", std::string(253, '0') + "1,3\r\n0,0\r\n",
         WithSetting(1, 3)},
        {"a CR inside a line spoils it", "016\r,00003\r\n0,0\r\n", answer},
        {"commit answers nothing", "999,00000\r\n", ""},
        {"a request without its line end waits", "0,0", ""},
    };
    // Each case gets a fresh engine so settings cannot carry over, and none may leave command
    // mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printer printer;
        printer.Feed(c.input);
        EXPECT_EQ(printer.Output(), c.expected);
        EXPECT_EQ(printer->Mode(), EngineMode::Command);
    }
}

TEST(SimPrinterEngine, ARequestFedByteByByteIsAnsweredOnce) {
    Printer printer;
    // The reader must hold a partial line across calls; fed one byte at a time, the input still
    // gives exactly one answer.
    for (const char byte : std::string("016,00002\r\n0,0\r\n")) {
        printer.Feed(std::string(1, byte));
    }
    EXPECT_EQ(printer.Output(), WithSetting(16, 2));
}

TEST(SimPrinterEngine, GarbageNeverBreaksTheCommandReader) {
    std::mt19937 random(12345);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage) {
        // The fixed seed makes the 64 KiB of noise the same on every run.
        byte = static_cast<char>(random());
        if (byte == '1') {
            byte = 'x'; // a stray "1\r\n" would start a transfer, which is another test
        }
    }
    Printer printer;
    printer.Feed(garbage);
    // Random bytes may happen to form lines and draw answers; only the reply to the request that
    // follows is checked.
    printer.Output();
    // The leading line end closes whatever partial line the noise left, so the request starts on a
    // line of its own.
    printer.Feed("\r\n0,0\r\n");
    const std::string output = printer.Output();
    EXPECT_TRUE(output.ends_with("999,00000\r\n"));
    EXPECT_EQ(printer->Mode(), EngineMode::Command);
}

// One rule for the longest line, whichever line end closes it: its text (without LF or CR LF)
// may hold 256 characters. The text here is a settings request padded with leading zeros.
TEST(SimPrinterEngine, LongestLineIsTheSameWithLfAndCrLf) {
    struct Case {
        std::size_t textLength;
        const char* end;
        bool answered;
    };
    const Case cases[] = {
        {256, "\n", true},    {256, "\r\n", true},  {257, "\n", false},
        {257, "\r\n", false}, {300, "\r\n", false}, {255, "\r\n", true},
    };
    for (const Case& c : cases) {
        Printer printer;
        // Zeros pad the request "0,0" to the given text length; for 256 that is 254 zeros followed
        // by ",0".
        printer.Feed(std::string(c.textLength - 2, '0') + ",0" + c.end);
        EXPECT_EQ(printer.Output(), c.answered ? FullAnswer() : "")
            << c.textLength << (c.end[0] == '\r' ? " CR LF" : " LF");
        printer.Feed("0,0\r\n");
        EXPECT_EQ(printer.Output(), FullAnswer()) << "the next line is read as usual";
    }
}

TEST(SimPrinterEngine, CommitStoresTheValuesForTheNextStart) {
    zelmor::test::TempDir dir;
    SimOptions options;
    options.stateFile = dir.file("state");
    {
        Printer printer(options);
        // No state file exists yet, so loading reports Missing.
        EXPECT_EQ(printer->LoadState(), StateLoadResult::Missing);
        printer.Feed("016,00003\r\n281,00025\r\n");
        EXPECT_FALSE(std::filesystem::exists(options.stateFile)) << "nothing before the commit";
        printer.Feed("999,00000\r\n");
        // This value changes only the running engine; the engine is destroyed with no further
        // commit, so the restart must still see 3.
        printer.Feed("016,00004\r\n"); // changed after the commit: not kept
    }
    Printer restarted(options);
    EXPECT_EQ(restarted->LoadState(), StateLoadResult::Loaded);
    restarted.Feed("0,0\r\n");
    SettingsStore expected;
    ASSERT_TRUE(expected.Set(16, 3));
    ASSERT_TRUE(expected.Set(281, 25));
    EXPECT_EQ(restarted.Output(), FullAnswer(expected));
}

TEST(SimPrinterEngine, CommitWithoutAStateFileKeepsTheValuesForTheRun) {
    Printer printer;
    printer.Feed("016,00003\r\n999,00000\r\n0,0\r\n");
    EXPECT_EQ(printer.Output(), WithSetting(16, 3));
}

TEST(SimPrinterEngine, FirmwareTransferStoresTheImageAndReturnsToLines) {
    zelmor::test::TempDir dir;
    SimOptions options;
    options.firmwareOut = dir.file("image.bin");
    Printer printer(options);
    printer.Feed("1\r\n");
    // The start command switches to firmware mode and answers NAK, which asks the sender for the
    // first block.
    EXPECT_EQ(printer.Output(), "\x15");
    EXPECT_EQ(printer->Mode(), EngineMode::Firmware);
    printer.Feed(AsText(Frame(1, BlockData(1))));
    EXPECT_EQ(printer.Output(), "\x06");
    std::vector<std::uint8_t> bad = Frame(2, BlockData(2));
    // Flipping one bit in the frame must make the receiver refuse it with NAK; the same block sent
    // again intact is then accepted.
    bad[10] ^= 1;
    printer.Feed(AsText(bad));
    EXPECT_EQ(printer.Output(), "\x15");
    printer.Feed(AsText(Frame(2, BlockData(2))));
    EXPECT_EQ(printer.Output(), "\x06");
    // End of transmission is acknowledged and returns the engine to command mode.
    printer.Feed("\x04");
    EXPECT_EQ(printer.Output(), "\x06");
    EXPECT_EQ(printer->Mode(), EngineMode::Command);
    // The image holds the accepted blocks' data in order; the refused try adds nothing.
    const std::string expected = AsText(BlockData(1)) + AsText(BlockData(2));
    EXPECT_EQ(zelmor::test::ReadFile(options.firmwareOut), expected);
    EXPECT_EQ(AsText(printer->LastImage()), expected);

    printer.Feed("0,0\r\n");
    EXPECT_EQ(printer.Output(), FullAnswer());
}

TEST(SimPrinterEngine, AnAbandonedTransferReturnsToLinesWithoutAnImage) {
    Printer printer;
    printer.Feed("1\r\n");
    printer.RunFor(60s);
    // With no sender, 60 s of deadlines yield exactly ten NAKs, the first one from the start
    // command included. The receiver then gives up and returns to command mode with no image.
    EXPECT_EQ(printer.Output(), std::string(10, '\x15'));
    EXPECT_EQ(printer->Mode(), EngineMode::Command);
    EXPECT_TRUE(printer->LastImage().empty());
    printer.Feed("0,0\r\n");
    EXPECT_EQ(printer.Output(), FullAnswer());
}

TEST(SimPrinterEngine, SilentSwitchAnswersNothingButStillReads) {
    SimOptions options;
    options.silent = true;
    Printer printer(options);
    // The silent switch suppresses all output, yet the setting, the transfer and the end of
    // transmission are still read and acted on.
    printer.Feed("016,00003\r\n0,0\r\n1\r\n");
    printer.Feed(AsText(Frame(1, BlockData(1))) + "\x04");
    printer.RunFor(60s);
    EXPECT_EQ(printer.Output(), "");
    EXPECT_EQ(printer->Settings().Get(16), 3);
    EXPECT_EQ(printer->LastImage(), BlockData(1));
}

TEST(SimPrinterEngine, LongLineSwitchAnswersThreeHundredBytesWithoutALineEnd) {
    SimOptions options;
    options.longLine = true;
    Printer printer(options);
    printer.Feed("0,0\r\n");
    const std::string output = printer.Output();
    EXPECT_EQ(output.size(), 300u);
    EXPECT_EQ(output.find_first_of("\r\n"), std::string::npos);
}

TEST(SimPrinterEngine, GarbageLineSwitchFollowsTheLineOf281WithAForeignByte) {
    SimOptions options;
    options.garbageLine = true;
    Printer printer(options);
    printer.Feed("0,0\r\n");
    std::string expected = FullAnswer();
    const std::size_t after = expected.find("\r\n", expected.find("\n281,")) + 2;
    // The literal is split after "\x1b" because a hex escape would otherwise swallow the hex
    // digits "0099". The extra line goes right after the line for setting 281.
    expected.insert(after, std::string("281,0\x1b"
                                       "0099\r\n"));
    EXPECT_EQ(printer.Output(), expected);
    // Every answer has it.
    printer.Feed("0,0\r\n");
    EXPECT_EQ(printer.Output(), expected);
}

TEST(SimPrinterEngine, StraySwitchFollowsEverySettingsAnswerWithNoise) {
    SimOptions options;
    options.stray = true;
    Printer printer(options);
    // The explicit length keeps the leading NUL byte, which would otherwise end the string at
    // once.
    const std::string noise("\x00?\xff", 3);
    printer.Feed("0,0\r\n");
    EXPECT_EQ(printer.Output(), FullAnswer() + noise);
    printer.Feed("016,00003\r\n0,0\r\n");
    EXPECT_EQ(printer.Output(), WithSetting(16, 3) + noise);
}

TEST(SimPrinterEngine, NakStormSwitchRefusesEveryBlockOfATransfer) {
    SimOptions options;
    options.nakAll = true;
    Printer printer(options);
    printer.Feed("1\r\n");
    EXPECT_EQ(printer.Output(), "\x15");
    // Fifteen refused tries of the same block still leave the engine in firmware mode, so this
    // switch never makes the receiver give up.
    for (int tryCount = 0; tryCount < 15; ++tryCount) {
        printer.Feed(AsText(Frame(1, BlockData(1))));
        ASSERT_EQ(printer.Output(), "\x15");
    }
    EXPECT_EQ(printer->Mode(), EngineMode::Firmware);
}

TEST(SimPrinterEngine, FragmentSwitchWritesLinesInPiecesApart) {
    SimOptions options;
    options.fragment = true;
    Printer printer(options);
    const TimePoint start = printer.Now();
    printer.Feed("0,0\r\n");
    // With the fragment switch, each 11-byte line such as "001,00000\r\n" leaves in three pieces
    // 10 ms apart: "001,0", then "0000\r", then "\n".
    EXPECT_EQ(printer.Output(), "001,0");
    EXPECT_EQ(printer->NextDeadline(), start + 10ms);
    printer.Advance(9ms);
    EXPECT_EQ(printer.Output(), "");
    printer.Advance(1ms);
    EXPECT_EQ(printer.Output(), "0000\r");
    printer.Advance(10ms);
    EXPECT_EQ(printer.Output(), "\n");
    printer.RunFor(60s);
    // 215 lines of three pieces each make 645 chunks; no two pieces ever merge, because each
    // leaves at its own time.
    EXPECT_EQ(printer.Chunks().size(), 215u * 3u);
    std::string all;
    for (const auto& [time, chunk] : printer.Chunks()) {
        all += chunk;
    }
    EXPECT_EQ(all, FullAnswer());
}

TEST(SimPrinterEngine, HangupSwitchCutsTheOutputAndAsksToCloseTheLine) {
    SimOptions options;
    options.hangupAfter = 20;
    Printer printer(options);
    EXPECT_FALSE(printer->HangupDue());
    printer.Feed("0,0\r\n");
    // Output stops after exactly 20 bytes, and the engine then asks for the line to be closed.
    EXPECT_EQ(printer.Output(), FullAnswer().substr(0, 20));
    EXPECT_TRUE(printer->HangupDue());
    EXPECT_EQ(printer->BytesSent(), 20u);
}

TEST(SimPrinterEngine, HangupWaitsUntilPacedBytesHaveLeft) {
    SimOptions options;
    options.hangupAfter = 2;
    options.lineRateBps = 1000; // 10 ms a byte
    Printer printer(options);
    printer.Feed("1\r\n");
    EXPECT_FALSE(printer->HangupDue());
    // The three bytes of "1\r\n" take 30 ms to arrive, and the NAK needs a further 10 ms. With a
    // limit of 2 bytes, the hangup must wait for the ACK, the second byte sent, to actually leave.
    printer.Advance(30ms); // the request has arrived, the NAK is on its way
    EXPECT_FALSE(printer->HangupDue());
    printer.Advance(10ms);
    EXPECT_EQ(printer.Output(), "\x15");
    EXPECT_FALSE(printer->HangupDue());
    printer.Feed(AsText(Frame(1, BlockData(1))));
    printer.RunFor(10s);
    EXPECT_EQ(printer.Output(), "\x06");
    EXPECT_TRUE(printer->HangupDue());
}

TEST(SimPrinterEngine, LineRatePacesReadingAndSending) {
    SimOptions options;
    options.lineRateBps = 9600;
    Printer printer(options);
    const auto byteTime = std::chrono::nanoseconds(1'041'666);
    const TimePoint start = printer.Now();
    printer.Feed("0,0\r\n");
    EXPECT_EQ(printer.Output(), "") << "the request is still on the line";
    // All five request bytes still wait to be read; the first is read one byte time later.
    EXPECT_EQ(printer->InputBacklog(), 5u);
    EXPECT_EQ(printer->NextDeadline(), start + byteTime);
    printer.RunFor(10s);
    const auto chunks = printer.Chunks();
    ASSERT_FALSE(chunks.empty());
    // The answer starts one byte time after the request's last byte and takes one per byte.
    EXPECT_EQ(chunks.front().first, start + 6 * byteTime);
    EXPECT_EQ(chunks.back().first, start + (5 + 2365) * byteTime);
    EXPECT_EQ(FullAnswer().size(), 2365u);
    std::string all;
    for (const auto& [time, chunk] : chunks) {
        // A paced line releases one byte per deadline, so each chunk is one byte.
        EXPECT_EQ(chunk.size(), 1u);
        all += chunk;
    }
    EXPECT_EQ(all, FullAnswer());
}

// A host that sends requests faster than the answers can leave meets a full send buffer: the
// printer stops reading until its answers have gone, and then answers every request in turn.
TEST(SimPrinterEngine, FloodOfRequestsWaitsForTheSendBuffer) {
    SimOptions options;
    options.lineRateBps = 9600;
    Printer printer(options);
    constexpr int kRequests = 40;
    std::string flood;
    for (int i = 0; i < kRequests; ++i) {
        flood += "0,0\r\n";
    }
    printer.Feed(flood);
    // The requests take 0.2 s on the line. The answers to two of them fill the buffer; the
    // third is read once the line has carried enough of them away, and there it stops.
    printer.RunFor(1s);
    // Three requests read leaves 200 − 15 = 185 bytes waiting.
    EXPECT_EQ(printer->InputBacklog(), flood.size() - 3 * 5);
    const std::size_t first = printer.Output().size();
    // Answer bytes leave at byte times 6 through 960 within the second: 960 − 6 + 1 = 955.
    EXPECT_EQ(first, 955u) << "one second of the line, less the request's own six bytes";

    // 40 answers are 94600 bytes, about 99 s at 960 bytes a second; 120 s is enough for all of
    // them.
    printer.RunFor(std::chrono::seconds(3 * kRequests));
    EXPECT_EQ(printer->InputBacklog(), 0u);
    const std::string answers = printer.Output();
    EXPECT_EQ(answers.size(), kRequests * FullAnswer().size() - first);
    EXPECT_TRUE(answers.ends_with(FullAnswer() + FullAnswer()));
}

TEST(SimPrinterEngine, AbandonedUploadEndsWhileTheHostSendsRequests) {
    Printer printer;
    printer.Feed("1\r\n");
    printer.Feed(AsText(Frame(1, BlockData(1))));
    EXPECT_EQ(printer.Output(), "\x15\x06");
    // The host has given up on the upload and asks for the settings every two seconds.
    for (int i = 0; i < 4; ++i) {
        // Requests are no valid blocks and get no reply; the receiver ends 10 s after the last
        // accepted block, and not sooner.
        printer.Advance(2s);
        printer.Feed("0,0\r\n");
        EXPECT_EQ(printer->Mode(), EngineMode::Firmware);
    }
    EXPECT_EQ(printer.Output(), "");
    printer.Advance(2s);
    EXPECT_EQ(printer->Mode(), EngineMode::Command);
    printer.Feed("0,0\r\n");
    EXPECT_EQ(printer.Output(), FullAnswer());
}

TEST(SimPrinterEngine, PacedRepliesFollowTheBlockThatWasCarried) {
    SimOptions options;
    // A frame of 132 bytes at 10 bits each is 1320 bits, which takes one second at 1320 bps.
    options.lineRateBps = 1320; // a 132-byte block takes one second
    Printer printer(options);
    printer.Feed("1\r\n");
    printer.RunFor(100ms);
    EXPECT_EQ(printer.Output(), "\x15");
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000 / 1320);
    const TimePoint sent = printer.Now();
    printer.Feed(AsText(Frame(1, BlockData(1))));
    // At 999 ms the block is still arriving; the receiver's per-byte time-out must count from each
    // paced byte's arrival, not from the Feed.
    printer.RunFor(999ms);
    EXPECT_EQ(printer.Output(), "")
        << "the receiver's byte time-out must not fire on a paced block";
    printer.RunFor(1s);
    EXPECT_EQ(printer.Output(), "\x06");
    // The ACK leaves one byte time after the frame's 132nd byte has arrived, at 133 byte times.
    EXPECT_EQ(printer.Chunks().back().first, sent + 133 * byteTime);
}

} // namespace
} // namespace zelmor::sim
