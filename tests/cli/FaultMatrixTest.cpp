// The fault matrix through the command-line tool: each fault of a printer or its line ends with
// the tool's message and exit status, leaves the files as they were, and the next run works.

#include "sim/SettingsStore.h"
#include "tests/cli/CliFixture.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <sstream>

using namespace zelmor::test;

namespace {

// Settings the printer holds at the start; 281 is also the setting of the garbage line.
constexpr const char* kPrinterState = "016,00003\n281,00012\n";
// What the files held before the fault; a failed run must leave them so.
constexpr const char* kOldListing = "# the listing of an earlier receive\n";
constexpr const char* kOldImage = "the image of an earlier load";

enum class Job { Receive, Load };

struct FaultCase {
    const char* name;
    Job job;
    std::vector<std::string> printer; // the printer's fault switches
    std::vector<std::string> options; // further options of the command
    int status;
    std::string err; // standard error, whole; IMAGE stands for the image's path
    // The same printer is asked again right away (the fault is one the printer keeps showing,
    // and the tool must cope with it every time); otherwise a healthy printer takes its place.
    bool againOnTheSamePrinter = false;
};

// Test names show the case's name rather than its bytes.
[[maybe_unused]] void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

std::string ImageBytes() {
    std::string image(3 * 128 + 50, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    }
    return image;
}

// Whether `text` ends with `line` and `line` starts a line of its own.
bool EndsWithLine(const std::string& text, const std::string& line) {
    if (text.size() < line.size() || text.compare(text.size() - line.size(), line.size(), line)) {
        return false;
    }
    const std::size_t start = text.size() - line.size();
    return start == 0 || text[start - 1] == '\n';
}

std::string Padded(std::string image) {
    image.resize((image.size() + 127) / 128 * 128, '\xAA');
    return image;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::size_t Lines(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count;
}

// Every setting the printer answers with, the end line aside.
std::size_t AnsweredSettings() {
    return zelmor::sim::SettingsStore().AnswerLines().size() - 1;
}

class FaultMatrix : public CliFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        WriteFile(dir.file("printer.state"), kPrinterState);
        WriteFile(Listing(), kOldListing);
        WriteFile(Stored(), kOldImage);
        WriteFile(ImagePath(), ImageBytes());
    }

    std::string Listing() const { return dir.file("listing.txt"); }
    std::string Stored() const { return dir.file("stored.bin"); }
    std::string ImagePath() const { return dir.file("image.bin"); }

    void Start(std::vector<std::string> switches) {
        switches.insert(switches.end(), {"--firmware-out", Stored()});
        StartPrinter(switches);
    }

    ZelmorResult RunJob(Job job, const std::vector<std::string>& options) {
        std::vector<std::string> arguments =
            job == Job::Receive ? std::vector<std::string>{"settings", "receive", "-o", Listing()}
                                : std::vector<std::string>{"firmware", "load", ImagePath()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Run(WriteSettings(1), arguments);
    }

    // The job went through: the tool says so, and the file holds all of it.
    // `stores` counts the images this printer has stored by now.
    void ExpectDone(Job job, const ZelmorResult& result, std::size_t stores = 1) {
        ASSERT_EQ(result.status, 0) << result.err;
        // Messages and progress go to standard error; the listing goes to its file.
        EXPECT_EQ(result.out, "");
        if (job == Job::Receive) {
            EXPECT_EQ(result.err, "Finish Receive Data\n");
            const std::string listing = ReadFile(Listing());
            EXPECT_EQ(Lines(listing), AnsweredSettings()) << listing;
            EXPECT_NE(listing.find("\n016,00003  # "), std::string::npos) << listing;
            EXPECT_NE(listing.find("\n281,00012  # "), std::string::npos) << listing;
            return;
        }
        EXPECT_TRUE(EndsWithLine(result.err, "Finish Send Data: " + ImagePath() + "\n"))
            << result.err;
        ASSERT_TRUE(PrinterLogged("stored in " + Stored(), stores));
        EXPECT_TRUE(ReadFile(Stored()) == Padded(ImageBytes()))
            << "the printer stored another image";
    }
};

TEST_P(FaultMatrix, EndsWithTheToolsMessageLosesNothingAndTheNextRunWorks) {
    const FaultCase& c = GetParam();
    Start(c.printer);

    const auto started = std::chrono::steady_clock::now();
    const ZelmorResult result = RunJob(c.job, c.options);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::printf("%s: %lld ms\n", c.name, static_cast<long long>(took.count()));

    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status != 0) {
        // After any progress lines, the message on a line of its own.
        EXPECT_TRUE(EndsWithLine(result.err, Replace(c.err, "IMAGE", ImagePath()))) << result.err;
    }
    if (c.status == 0) {
        ExpectDone(c.job, result);
    } else {
        // Nothing lost: the output file, the printer's stored image and settings as they were.
        EXPECT_EQ(ReadFile(Listing()), kOldListing);
        if (c.job == Job::Receive) {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(ReadFile(Stored()), kOldImage);
    }
    EXPECT_EQ(ReadFile(dir.file("printer.state")), kPrinterState);

    // The next run: the same printer again, or a healthy one on the same files.
    if (!c.againOnTheSamePrinter) {
        printer.reset();
        Start({});
    }
    ExpectDone(c.job, RunJob(c.job, {}), c.againOnTheSamePrinter && c.status == 0 ? 2 : 1);
}

// Costs in time, each run: a silent printer 1 s for a receive (the link's answer time-out,
// fixed) and 0.5 s for a load (--reply-timeout); every other case well under a second.
const FaultCase kCases[] = {
    {"SilentReceive", Job::Receive, {"--silent"}, {}, 1, "zelmor: Receive Error: printer silent\n"},
    {"SilentStart",
     Job::Load,
     {"--silent"},
     {"--reply-timeout", "0.5"},
     1,
     "zelmor: Stop Send Data: printer silent\n"},
    // 20 whole lines of the answer, then part of the 21st.
    {"HangUpInTheAnswer",
     Job::Receive,
     {"--hangup-after", "225"},
     {},
     1,
     "zelmor: Receive Error: the line failed\n"},
    // The first NAK and the ACKs of three blocks, then the line closes.
    {"HangUpInTheLoad",
     Job::Load,
     {"--hangup-after", "4"},
     {},
     1,
     "zelmor: Can't Receive Request: the line failed\n"},
    {"NakStorm",
     Job::Load,
     {"--nak-all"},
     {},
     1,
     "zelmor: Stop Send Data: the printer refused one block 11 times\n"},
    {"NakStormWithFewerRetries",
     Job::Load,
     {"--nak-all"},
     {"--retries", "2"},
     1,
     "zelmor: Stop Send Data: the printer refused one block 3 times\n"},
    {"CancelInTheLoad",
     Job::Load,
     {"--cancel-block", "3"},
     {},
     1,
     "zelmor: Stop Send Data: IMAGE: printer cancelled\n"},
    {"StrayBytesInTheLoad", Job::Load, {"--stray"}, {}, 0, "", true},
    {"StrayBytesAfterEachAnswer", Job::Receive, {"--stray"}, {}, 0, "", true},
    {"GarbageLineInTheAnswer", Job::Receive, {"--garbage-line"}, {}, 0, "", true},
    {"OverlongLineInTheAnswer",
     Job::Receive,
     {"--long-line"},
     {},
     1,
     "zelmor: Receive Error: a line too long\n"},
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
