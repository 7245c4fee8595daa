// How fast a firmware image goes into the virtual printer over a pseudo-terminal: the program's
// transfer and link (driven as the command-line tool drives them, without a window) next to
// lrzsz's sx on the same kind of line, and the same load paced at 115200 and 38400 bit/s
// against the line's own limit, with sx's share of it beside. Each figure is printed next to its
// anchor; the exit status is 1 when one misses. A benchmark, not a test: run by scripts/bench.

#include "firmware/FirmwareLinkCall.h"
#include "firmware/FirmwareTransfer.h"
#include "link/Link.h"
#include "link/LinkMessages.h"
#include "link/LinkOwner.h"
#include "platform/comm/PortDevices.h"
#include "platform/comm/TermiosDriver.h"
#include "tests/sim/LineIo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zelmor::firmware::FirmwareEnd;
using zelmor::firmware::FirmwareStep;
using zelmor::firmware::FirmwareText;
using zelmor::firmware::FirmwareTransfer;

constexpr std::size_t kImageBytes = 256 * 1024;
constexpr std::size_t kBlockBytes = 128;
constexpr double kWireBytesPerBlock = 133; // 132 bytes of block and one byte of answer
constexpr double kBitsPerByte = 10;

struct Report {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// The link's reports in a queue that the loading thread waits on.
class QueuedOwner final : public zelmor::link::LinkOwner {
public:
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        {
            std::lock_guard lock(m_lock);
            m_reports.push_back({message, wParam, lParam});
        }
        m_changed.notify_one();
    }
    void DeliverLine(std::shared_ptr<zelmor::link::LineDelivery> delivery) override {
        delivery->Complete();
    }
    std::optional<Report> Wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, limit, [&] { return !m_reports.empty(); })) {
            return std::nullopt;
        }
        const Report report = m_reports.front();
        m_reports.pop_front();
        return report;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Report> m_reports;
};

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

std::string Padded(const std::string& image, char pad) {
    std::string padded = image;
    padded.resize((image.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes, pad);
    return padded;
}

// Does what a step says; the ending, once there is one.
std::optional<FirmwareEnd> Apply(zelmor::link::CLink& link, FirmwareTransfer& transfer,
                                 FirmwareStep step) {
    for (;;) {
        if (step.stopLink) {
            link.RequestFirmwareStop();
        }
        if (!zelmor::firmware::CallLink(link, step.call, transfer)) {
            step = transfer.Refused();
            continue;
        }
        if (step.answerAhead) {
            static_cast<void>(zelmor::firmware::AnswerAhead(link, step, transfer));
        }
        return step.end;
    }
}

// Replies of the last load of the program that the link answered itself, and all its replies.
struct Answers {
    std::size_t byLink = 0;
    std::size_t all = 0;
};

// Seconds to load `path` into the printer at `device`, or a negative value when it failed.
double LoadWithTheProgram(const std::string& device, const std::string& path, Answers& answers) {
    answers = {};
    zelmor::comm::PortDevices devices;
    devices.Set("COM1", device);
    QueuedOwner owner;
    zelmor::link::CLink link(std::make_unique<zelmor::comm::TermiosDriver>(devices));
    link.SetOwner(&owner);
    link.SetPortKind(zelmor::link::PortKind::Serial);
    link.SetSerialParams("COM1", 115200, 3, 8, 1);
    if (link.OpenSerial() != 1) {
        std::fprintf(stderr, "cannot open %s\n", device.c_str());
        return -1;
    }
    FirmwareTransfer transfer;
    const auto started = Clock::now();
    std::optional<FirmwareEnd> end = Apply(link, transfer, transfer.Start(path));
    while (!end) {
        const std::optional<Report> report = owner.Wait(30s);
        if (!report) {
            std::fprintf(stderr, "no report from the link for 30 s\n");
            link.Stop();
            return -1;
        }
        FirmwareStep step;
        switch (report->message) {
        case zelmor::link::WM_FW_BLOCK_SENT:
            step = transfer.BlockSent();
            break;
        case zelmor::link::WM_FW_REPLY:
            ++answers.all;
            answers.byLink += report->lParam == zelmor::link::kFwReplyAnswered ? 1 : 0;
            step = transfer.Reply(static_cast<std::uint8_t>(report->wParam),
                                  report->lParam == zelmor::link::kFwReplyAnswered);
            break;
        case zelmor::link::WM_FW_LINK_ERROR:
            step = transfer.LinkError();
            break;
        default:
            continue;
        }
        end = Apply(link, transfer, step);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    link.Stop();
    return end->text == FirmwareText::SendFinished ? seconds : -1;
}

double LoadWithSx(const std::string& sx, const std::string& device, const std::string& path,
                  const std::string& logPath) {
    const int line = zelmor::sim::test::OpenRawDevice(device, false);
    if (line < 0 || !zelmor::sim::test::WriteAll(line, "1\r\n")) {
        return -1;
    }
    const int errors = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto started = Clock::now();
    zelmor::test::ChildProcess sender(sx, {"-X", "-q", path}, line, line, errors);
    ::close(errors);
    const std::optional<int> status = sender.WaitFor(300s);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    ::close(line);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return -1;
    }
    return seconds;
}

// The printer writes the image before it acknowledges EOT, so it is there once a load ended.
bool Stored(const std::string& path, const std::string& expected) {
    return zelmor::test::ReadFile(path) == expected;
}

bool Verdict(bool ok) {
    std::printf("  %s\n", ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

// One load into a fresh virtual printer with `options`; seconds, or a negative value when the
// load failed or the printer stored something else.
template <typename Load>
double Measure(const char* who, const std::vector<std::string>& options, const std::string& stored,
               const std::string& expected, Load load) {
    std::filesystem::remove(stored);
    std::vector<std::string> all{"--firmware-out", stored};
    all.insert(all.end(), options.begin(), options.end());
    zelmor::test::SimProcess printer(ZELMOR_PRINTER_SIM, all);
    const double seconds = load(printer.DevicePath());
    if (seconds < 0 || !Stored(stored, expected)) {
        std::fprintf(stderr, "%s: the load failed\n", who);
        return -1;
    }
    return seconds;
}

} // namespace

// firmware_load_bench [--unpaced-only]
int main(int argc, char** argv) {
    const bool unpacedOnly = argc > 1 && std::string(argv[1]) == "--unpaced-only";
    const std::string sx = zelmor::test::FindOnPath("sx");
    if (sx.empty()) {
        std::fprintf(stderr, "lrzsz's sx is not installed (apt-get install lrzsz)\n");
        return 1;
    }
    zelmor::test::TempDir dir;
    const std::string image = RandomBytes(kImageBytes);
    const std::string path = dir.file("firmware.bin");
    zelmor::test::WriteFile(path, image);
    const std::string stored = dir.file("stored.bin");
    const double blocks = static_cast<double>(kImageBytes / kBlockBytes);
    Answers answers;
    const auto ours = [&](const std::string& device) {
        return LoadWithTheProgram(device, path, answers);
    };
    const auto theirs = [&](const std::string& device) {
        return LoadWithSx(sx, device, path, dir.file("sx.log"));
    };
    const std::string withPad = Padded(image, '\xAA');
    const std::string withSub = Padded(image, '\x1A');
    bool ok = true;

    // An unpaced load takes a fraction of a second, in which a busy machine's other work weighs
    // much: best of nine runs each, alternating.
    constexpr int kRuns = 9;
    double fast = -1;
    double sxFast = -1;
    Answers fastAnswers;
    for (int run = 0; run < kRuns; ++run) {
        const double program = Measure("this program", {}, stored, withPad, ours);
        const double sxRun = Measure("sx", {}, stored, withSub, theirs);
        if (program < 0 || sxRun < 0) {
            return 1;
        }
        if (fast < 0 || program < fast) {
            fast = program;
            fastAnswers = answers;
        }
        sxFast = sxFast < 0 ? sxRun : std::min(sxFast, sxRun);
    }
    std::printf("firmware: 256 KiB (%g blocks) into the virtual printer over a pseudo-terminal\n",
                blocks);
    std::printf("firmware:   best of %d runs each\n", kRuns);
    std::printf("firmware:   this program  %8.3f s  (%6.3f ms a block; %zu of %zu replies answered "
                "by the link)\n",
                fast, fast * 1000 / blocks, fastAnswers.byLink, fastAnswers.all);
    std::printf("firmware:   lrzsz sx -X   %8.3f s  (%6.3f ms a block)\n", sxFast,
                sxFast * 1000 / blocks);
    std::printf("firmware:   ratio         %8.2f times the time of sx (anchor: at most 1)",
                fast / sxFast);
    ok = Verdict(fast <= sxFast) && ok;

    for (const std::uint32_t rate : {115200u, 38400u}) {
        if (unpacedOnly) {
            break;
        }
        const std::vector<std::string> paced{"--line-rate", std::to_string(rate)};
        const double program = Measure("this program", paced, stored, withPad, ours);
        const double sxPaced = Measure("sx", paced, stored, withSub, theirs);
        if (program < 0 || sxPaced < 0) {
            return 1;
        }
        const double limit = blocks * kWireBytesPerBlock * kBitsPerByte / rate;
        std::printf("firmware: the same load at --line-rate %u\n", rate);
        std::printf("firmware:   line limit    %8.2f s  (133 bytes of 10 bits a block)\n", limit);
        std::printf("firmware:   lrzsz sx -X   %8.2f s  %5.1f %% of the line limit\n", sxPaced,
                    100 * limit / sxPaced);
        std::printf("firmware:   this program  %8.2f s  %5.1f %% of the line limit, %zu of %zu "
                    "replies answered by the link (anchor: at least 95 %%)",
                    program, 100 * limit / program, answers.byLink, answers.all);
        ok = Verdict(limit / program >= 0.95) && ok;
    }
    return ok ? 0 : 1;
}
