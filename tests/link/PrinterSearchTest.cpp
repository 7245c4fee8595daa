// The printer search: its answer check and order on their own, then searches over real
// pseudo-terminals against the virtual printer with line settings of its own.

#include "link/PrinterSearch.h"

#include "platform/comm/TermiosDriver.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zelmor::link {
namespace {

using namespace std::chrono_literals;
using comm::LineFormat;
using Parity = comm::LineFormat::Parity;

// Feeds the bytes one at a time into a fresh check and asks for its verdict only after the last
// byte, so a verdict reached in the middle still stands at the end.
bool Recognizes(const std::string& bytes) {
    SettingsAnswerCheck check;
    for (const char c : bytes) {
        check.Feed(static_cast<std::uint8_t>(c));
    }
    return check.Recognized();
}

// Noise before the first whole line is skipped, but a foreign byte, a wrong digit count or a
// broken line breaks the run. So "line + line + broken + line" never adds up to three good lines,
// while four good lines after noise are taken. The request "0,0" echoed back never counts as an
// answer, and neither does the end line "999" without a settings line before it.
TEST(SettingsAnswerCheck, TakesOnlyWholeSettingsLines) {
    const std::string line = "016,00003\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool recognized;
    };
    const Case cases[] = {
        {"three lines", line + "017,00001\r\n" + "018,65535\r\n", true},
        {"three lines ended by LF alone", "016,00003\n017,00001\n018,00000\n", true},
        {"two lines", line + line, false},
        {"three lines, the last without its LF", line + line + "016,00003\r", false},
        {"one line and the end line", line + "999,00000\r\n", true},
        {"the end line alone", "999,00000\r\n", false},
        {"noise, then three lines",
         "\xF8\x80\x00"
         "12" +
             line + line + line + line,
         true},
        {"the request echoed", "0,0\r\n0,0\r\n0,0\r\n0,0\r\n", false},
        {"short numbers", "12,345\r\n12,345\r\n12,345\r\n", false},
        {"four value digits", "016,0003\r\n016,0003\r\n016,0003\r\n", false},
        {"six value digits", "016,000003\r\n016,000003\r\n016,000003\r\n", false},
        {"number zero", "000,00000\r\n000,00000\r\n000,00000\r\n", false},
        {"a foreign byte in the middle line",
         line +
             "016,0\x1b"
             "003\r\n" +
             line,
         false},
        {"a broken line between good ones", line + line + "1,2,3\r\n" + line, false},
        {"high bytes with digit shapes", "\xB0\xB1\xB6,\xB0\xB0\xB0\xB0\xB3\r\n", false},
        {"an overlong line of good shape", "016,00003016,00003\r\n" + line + line, false},
    };
    // Each case names itself in the failure message, so a failing row can be found without
    // counting table entries.
    for (const Case& c : cases) {
        EXPECT_EQ(Recognizes(c.bytes), c.recognized) << c.name;
    }
}

TEST(SearchOrder, CurrentFirstThenPlainFormatAtEachSpeedThenTheRest) {
    const std::vector<std::uint32_t> speeds{38400, 19200, 9600, 4800, 2400};
    const LineFormat current{9600, 7, Parity::Even, 1};
    // With five speeds the order holds 5 × 2 × 3 × 2 = 60 formats. The current one, 9600,7,E,1, is
    // one of those 60 and is not added a second time.
    const std::vector<LineFormat> order = SearchOrder(current, speeds);

    ASSERT_EQ(order.size(), 5u * 2 * 3 * 2) << "every combination once, the current among them";
    EXPECT_EQ(order.front(), current);
    // Entries 1 to 5 are 8,N,1 at each speed, in the order the speeds list gives them. 9600,8,N,1
    // sits at entry 3 even though the current format also runs at 9600, because the current format
    // differs in data bits and parity.
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        EXPECT_EQ(order[1 + i], (LineFormat{speeds[i], 8, Parity::None, 1})) << i;
    }
    // A format's text may be inserted into the set only once, which proves no format appears twice
    // in the order.
    std::set<std::string> seen;
    for (const LineFormat& format : order) {
        EXPECT_TRUE(seen.insert(comm::ToText(format)).second) << comm::ToText(format);
    }
    // After the plain format, the speeds still go from the fastest down.
    const auto firstAt = [&order](std::uint32_t speed) {
        // The scan starts at index 6, past the current format and the five plain ones, so it
        // compares where each speed first appears among the remaining formats.
        return std::find_if(order.begin() + 6, order.end(),
                            [speed](const LineFormat& f) { return f.baud == speed; });
    };
    EXPECT_LT(firstAt(38400), firstAt(2400));

    // Without a current format, the plain format at the first listed speed leads, and the count
    // stays at 60.
    const std::vector<LineFormat> plain = SearchOrder(std::nullopt, speeds);
    ASSERT_EQ(plain.size(), 60u);
    EXPECT_EQ(plain.front(), (LineFormat{38400, 8, Parity::None, 1}));
}

TEST(LineFormat, ReadsAndWritesTheTechniciansNotation) {
    struct Case {
        const char* text;
        std::optional<LineFormat> format;
    };
    // The parity letter is read in either case, as "o" shows. A speed outside the known set, 6
    // data bits, parity "M", 3 stop bits, a missing or extra field, a sign and an empty text are
    // all refused.
    const Case cases[] = {
        {"19200,8,E,1", LineFormat{19200, 8, Parity::Even, 1}},
        {"2400,7,o,2", LineFormat{2400, 7, Parity::Odd, 2}},
        {"115200,8,N,1", LineFormat{115200, 8, Parity::None, 1}},
        {"19201,8,N,1", std::nullopt},
        {"19200,6,N,1", std::nullopt},
        {"19200,8,M,1", std::nullopt},
        {"19200,8,N,3", std::nullopt},
        {"19200,8,N", std::nullopt},
        {"19200,8,N,1,", std::nullopt},
        {"-9600,8,N,1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(comm::ParseLineFormat(c.text), c.format) << c.text;
        // Only parsed formats are round-tripped: the text ToText writes must parse back to the
        // same format.
        if (c.format) {
            EXPECT_EQ(comm::ParseLineFormat(comm::ToText(*c.format)), c.format) << c.text;
        }
    }
}

TEST(StoredLineFormat, TakesAndGivesTheChosenParity) {
    ConnectionSettings stored;
    stored.baudRate = 4800;
    stored.dataBits = 7;
    stored.stopBits = 2;
    stored.parity = LineParity::Even;
    EXPECT_EQ(StoredLineFormat(stored), (LineFormat{4800, 7, Parity::Even, 2}));

    ConnectionSettings written;
    StoreLineFormat(LineFormat{19200, 8, Parity::Odd, 1}, written);
    EXPECT_EQ(written.parity, LineParity::Odd);
    EXPECT_EQ(written.baudRate, 19200);
    // Writing a plain format after an odd one must set parity back to None rather than leave Odd
    // in place.
    StoreLineFormat(LineFormat{19200, 8, Parity::None, 1}, written);
    EXPECT_EQ(written.parity, LineParity::None);

    // Default ConnectionSettings and a speed such as 1234 both give no format, so a stored choice
    // only counts if its speed is one the format knows.
    EXPECT_EQ(StoredLineFormat(ConnectionSettings{}), std::nullopt) << "nothing chosen yet";
    stored.baudRate = 1234;
    EXPECT_EQ(StoredLineFormat(stored), std::nullopt);
}

// Searches over termios drivers; each port name of the plan maps to its device.
class SearchFixture : public ::testing::Test {
protected:
    // Each port of the plan gets its own TermiosDriver, whose device table maps only that port's
    // openName to its device.
    SearchResult Search(std::vector<SearchPort> ports, bool all = false,
                        PrinterSearch::Hook hook = {}) {
        SearchPlan plan;
        plan.ports = std::move(ports);
        plan.all = all;
        // A 60 ms answer window keeps a full 60-try search short. The printer's line is unpaced,
        // so a whole answer fits in that window.
        plan.answerWait = 60ms;
        PrinterSearch search(
            [](const SearchPort& port) {
                comm::PortDevices devices;
                devices.Set(port.openName, port.device);
                return std::make_unique<comm::TermiosDriver>(devices);
            },
            MonotonicClock(), std::move(hook));
        // searchObject points at the local search only while Run is going, so a hook can call
        // Cancel on it. It is cleared before the object goes out of scope.
        searchObject = &search;
        tries.clear();
        // Every try is appended to tries as it ends. Because tries is cleared first, it holds only
        // the latest search's tries.
        SearchResult result =
            search.Run(plan, [this](const SearchTry& tried) { tries.push_back(tried); });
        searchObject = nullptr;
        return result;
    }

    static SearchPort Port(const std::string& name, const std::string& device) {
        // The same name serves as both the port's shown name and the name opened, so the device
        // table built in Search finds the device under it.
        return {name, name, device};
    }

    // The virtual printer at `format`, its line unpaced so that reading the rest of an answer
    // does not take seconds.
    static std::unique_ptr<test::SimProcess> Printer(const LineFormat& format,
                                                     const std::string& mismatch = "nothing") {
        // The mismatch argument decides what the simulator does on a format it does not hold. The
        // tests below show "nothing" gives Silent tries and "noise" gives Noise tries.
        return std::make_unique<test::SimProcess>(
            ZELMOR_PRINTER_SIM,
            std::vector<std::string>{"--serial", comm::ToText(format), "--mismatch", mismatch,
                                     "--line-rate", "2000000"});
    }

    std::vector<SearchTry> tries;
    PrinterSearch* searchObject = nullptr;
};

// Every speed the dialog offers, with one and two stop bits: what a pseudo-terminal carries
// (it always has 8 data bits and no parity).
TEST_F(SearchFixture, FindsThePrinterAtEachSpeedAndStopBitsAPseudoTerminalCarries) {
    for (const std::uint32_t speed : {38400u, 19200u, 9600u, 4800u, 2400u}) {
        for (const int stop : {1, 2}) {
            const LineFormat own{speed, 8, Parity::None, stop};
            SCOPED_TRACE(comm::ToText(own));
            const auto printer = Printer(own);
            // Every search here runs without a current format, so the tries follow the plain
            // order, fastest speed first.
            const SearchResult result = Search({Port("COM1", printer->DevicePath())});
            ASSERT_EQ(result.found.size(), 1u);
            EXPECT_EQ(result.found.front().format, own);
            ASSERT_FALSE(tries.empty());
            EXPECT_EQ(tries.back().outcome, TryOutcome::Found);
            // All tries but the last must be neither Found nor at the printer's own format. So the
            // search stops at its first hit and tries that format only once.
            for (std::size_t i = 0; i + 1 < tries.size(); ++i) {
                EXPECT_NE(tries[i].outcome, TryOutcome::Found) << i;
                EXPECT_NE(tries[i].format, own) << "tried before, not found then";
            }
        }
    }
}

// Parity and 7 data bits cannot be carried by a pseudo-terminal: such a printer is never
// found there, and every try that needs them says so rather than counting as silence.
TEST_F(SearchFixture, AFormatThePseudoTerminalDropsIsNeverFound) {
    for (const char* text : {"9600,7,E,1", "9600,8,O,1", "9600,7,N,2"}) {
        SCOPED_TRACE(text);
        const auto printer = Printer(*comm::ParseLineFormat(text));
        const SearchResult result = Search({Port("COM1", printer->DevicePath())});
        EXPECT_TRUE(result.found.empty());
        // No printer is found, so every one of the 60 formats is tried.
        ASSERT_EQ(tries.size(), 60u);
        for (const SearchTry& tried : tries) {
            // With 8 data bits and no parity, the line carries the format and the printer, at
            // another format, stays silent under the default mismatch "nothing".
            const bool plain = tried.format->dataBits == 8 && tried.format->parity == Parity::None;
            EXPECT_EQ(tried.outcome, plain ? TryOutcome::Silent : TryOutcome::NotHeld)
                << comm::ToText(*tried.format);
        }
    }
}

TEST_F(SearchFixture, BothMismatchAnswersAreTakenForWhatTheyAre) {
    const LineFormat own{4800, 8, Parity::None, 1};
    struct Case {
        const char* mismatch;
        TryOutcome before;
    };
    for (const Case& c : {Case{"nothing", TryOutcome::Silent}, Case{"noise", TryOutcome::Noise}}) {
        SCOPED_TRACE(c.mismatch);
        const auto printer = Printer(own, c.mismatch);
        const SearchResult result = Search({Port("COM1", printer->DevicePath())});
        ASSERT_EQ(result.found.size(), 1u);
        EXPECT_EQ(result.found.front().format, own);
        // Without a current format the plain formats come first from the fastest speed down, so
        // 4800 is the fourth try.
        ASSERT_EQ(tries.size(), 4u) << "38400, 19200, 9600, then 4800";
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(tries[i].outcome, c.before) << i;
            if (c.before == TryOutcome::Noise) {
                // A Noise try must have received more than 20 bytes. That count tells it apart
                // from a silent try.
                EXPECT_GT(tries[i].bytes, 20u);
            }
        }
    }
}

TEST_F(SearchFixture, TwoPrintersOnTwoPortsEachAtItsOwnSettings) {
    const LineFormat first{2400, 8, Parity::None, 2};
    const LineFormat second{19200, 8, Parity::None, 1};
    const auto one = Printer(first);
    const auto two = Printer(second, "noise");
    const std::vector<SearchPort> ports{Port("COM1", one->DevicePath()),
                                        Port("COM2", two->DevicePath())};

    // With all set, both printers are found and listed in port order, each at its own format.
    // COM2's noise on wrong formats does not stop its own format being found.
    const SearchResult all = Search(ports, true);
    ASSERT_EQ(all.found.size(), 2u);
    EXPECT_EQ(all.found[0].port.name, "COM1");
    EXPECT_EQ(all.found[0].format, first);
    EXPECT_EQ(all.found[1].port.name, "COM2");
    EXPECT_EQ(all.found[1].format, second);

    const SearchResult firstOnly = Search(ports, false);
    ASSERT_EQ(firstOnly.found.size(), 1u);
    EXPECT_EQ(firstOnly.found[0].port.name, "COM1");
    // With all unset, the search stops after COM1 before any try on COM2.
    EXPECT_TRUE(std::none_of(tries.begin(), tries.end(), [](const SearchTry& t) {
        return t.port.name == "COM2";
    })) << "the search stops at the first printer";
}

TEST_F(SearchFixture, APortWithoutAPrinterAndOneThatDoesNotOpen) {
    test::PtyPair empty;
    const LineFormat own{9600, 8, Parity::None, 1};
    const auto printer = Printer(own);
    // Three ports: one whose device does not exist, one pseudo-terminal with nothing on its other
    // side, and one with the printer.
    const SearchResult result =
        Search({Port("COM1", "/dev/zelmor-no-such-device"), Port("COM2", empty.SlavePath()),
                Port("COM3", printer->DevicePath())});
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0].port.name, "COM3");
    ASSERT_FALSE(tries.empty());
    // The missing device is tried first and reports NoPort with the open failure's cause kept.
    EXPECT_EQ(tries[0].outcome, TryOutcome::NoPort);
    EXPECT_EQ(tries[0].openFailure.cause, comm::OpenCause::NoDevice);
    const auto onEmpty = std::count_if(tries.begin(), tries.end(),
                                       [](const SearchTry& t) { return t.port.name == "COM2"; });
    // The empty line gets all 60 formats, the same count a port with no printer gets in the test
    // above.
    EXPECT_EQ(onEmpty, 60) << "every format tried on the empty line";
    for (const SearchTry& tried : tries) {
        if (tried.port.name == "COM2") {
            EXPECT_NE(tried.outcome, TryOutcome::Found);
        }
    }
}

TEST_F(SearchFixture, CancelEndsTheWaitAtOnceAndPutsTheLineSettingsBack) {
    test::PtyPair line;
    // The line starts at 1200 with two stop bits. It is read back so that before holds what the
    // device actually kept.
    termios before{};
    ASSERT_EQ(::tcgetattr(line.SlaveFd(), &before), 0);
    ::cfsetspeed(&before, B1200);
    before.c_cflag |= CSTOPB;
    ASSERT_EQ(::tcsetattr(line.SlaveFd(), TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(line.SlaveFd(), &before), 0);

    std::chrono::steady_clock::time_point cancelled;
    int requests = 0;
    const auto hook = [&](std::string_view point) {
        // Only the second "request sent" cancels: the first try runs out its window as silence,
        // and the second is cut short.
        if (point != "request sent" || ++requests != 2) {
            return;
        }
        // Another thread, as Ctrl-C or the dialog's Cancel come; the search waits in its
        // answer window next.
        std::thread([&] { searchObject->Cancel(); }).join();
        cancelled = std::chrono::steady_clock::now();
    };
    const SearchResult result = Search({Port("COM1", line.SlavePath())}, false, hook);
    const auto ended = std::chrono::steady_clock::now();

    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.found.empty());
    ASSERT_EQ(tries.size(), 2u) << "the first try, then the one cancelled";
    EXPECT_EQ(tries[1].outcome, TryOutcome::Cancelled);
    // The gap must stay under 50 ms, below the 60 ms answer window, so the cancelled wait ended
    // early.
    EXPECT_LT(ended - cancelled, 50ms) << "no answer window waited out";

    // After the cancelled search, the line must be back at 1200 with the same control flags it had
    // before.
    termios after{};
    ASSERT_EQ(::tcgetattr(line.SlaveFd(), &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), B1200);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

} // namespace
} // namespace zelmor::link
