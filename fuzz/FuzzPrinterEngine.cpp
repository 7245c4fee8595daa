// The virtual printer reads whatever a host sends: text lines, firmware blocks, noise, at any
// pace, with any of its fault switches on. It must hand the line exactly the bytes it counts as
// sent, keep quiet when told to, stop at its hang-up count, settle due work within a few ticks,
// and keep as a loaded image only blocks that came over the line whole.
//
// Input: two bytes of fault switches, then events: bytes to feed, time to let pass, a command
// line, or a whole valid block.
#include "fuzz/Require.h"
#include "fuzz/XmodemBlocks.h"
#include "sim/PrinterEngine.h"
#include "sim/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

namespace {

using namespace zelmor::fuzz;
using zelmor::sim::EngineMode;
using zelmor::sim::PrinterEngine;

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The state file's line reader: a line it takes reads back the same once written as the
// printer writes it.
void CheckSettingLine(std::string_view text) {
    const auto parsed = zelmor::sim::ParseSettingLine(text.substr(0, text.find('\n')));
    if (!parsed) {
        return;
    }
    Require(parsed->number >= 0 && parsed->number < 1000, "a setting number has three digits");
    char line[32];
    std::snprintf(line, sizeof line, "%03d,%05u", parsed->number, unsigned{parsed->value});
    const auto again = zelmor::sim::ParseSettingLine(line);
    Require(again && again->number == parsed->number && again->value == parsed->value,
            "a setting line written as the printer writes it reads back equal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    CheckSettingLine(std::string_view(reinterpret_cast<const char*>(data), size));
    zelmor::sim::SimOptions options;
    options.silent = (data[0] & 0x01) != 0;
    options.stray = (data[0] & 0x02) != 0;
    options.fragment = (data[0] & 0x04) != 0;
    options.longLine = (data[0] & 0x08) != 0;
    options.lineRateBps = (data[0] & 0x10) != 0 ? 9600 : 0;
    if ((data[0] & 0x20) != 0) {
        options.hangupAfter = std::uint64_t{data[1]} * 16;
    }
    if ((data[0] & 0x40) != 0) {
        options.nakBlock = 2;
    }
    if ((data[0] & 0x80) != 0) {
        options.cancelBlock = 3;
    }

    PrinterEngine engine(options, [](std::string_view) {});
    auto now = PrinterEngine::TimePoint{} + std::chrono::hours(1);
    std::vector<std::uint8_t> sent;
    std::uint64_t output = 0;
    unsigned blocks = 0; // valid blocks fed since the last firmware start
    std::vector<std::uint8_t> lastImage;

    const auto feed = [&](std::span<const std::uint8_t> bytes) {
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        const EngineMode before = engine.Mode();
        engine.Feed(bytes, now);
        if (before == EngineMode::Command && engine.Mode() == EngineMode::Firmware) {
            blocks = 0;
        }
    };
    const auto tick = [&] {
        // A host ticks again while a deadline is due: each tick must settle something.
        for (int ticks = 0;; ++ticks) {
            Require(ticks < 4, "ticks settle the work that is due");
            engine.Tick(now);
            const auto next = engine.NextDeadline();
            if (!next || *next > now) {
                break;
            }
        }
    };

    static constexpr std::string_view kCommands[] = {"1\r\n", "000,00000\r\n", "999,00000\r\n",
                                                     "\x04",  "016,00003\r\n", "0\r\n"};
    for (std::size_t at = 2; at < size;) {
        const std::uint8_t op = data[at++];
        if (op < 0xC0) {
            const std::size_t count = std::min<std::size_t>((op & 0x3F) + 1, size - at);
            feed(std::span(data + at, count));
            at += count;
        } else if (op < 0xE0) {
            const auto steps = static_cast<long>((op & 0x1F) + 1);
            now += std::chrono::milliseconds(steps * steps * 10);
            tick();
        } else if (op < 0xF0) {
            const auto number = static_cast<std::uint8_t>(blocks + 1 - (op & 1));
            std::uint8_t content[128];
            for (std::size_t i = 0; i < 128; ++i) {
                content[i] = static_cast<std::uint8_t>(i * 7 + op + blocks);
            }
            if ((op & 1) == 0) {
                ++blocks;
            }
            feed(XmodemBlock(number, content));
        } else if (op < 0xFF) {
            feed(Bytes(kCommands[(op - 0xF0) % std::size(kCommands)]));
        } else if (const auto next = engine.NextDeadline()) {
            now = std::max(now, *next);
            tick();
        }

        output += engine.TakeOutput().size();
        Require(output == engine.BytesSent(), "the line gets exactly the bytes counted as sent");
        if (options.silent) {
            Require(output == 0, "a silent printer sends nothing");
        }
        if (options.hangupAfter) {
            Require(engine.BytesSent() <= *options.hangupAfter,
                    "nothing is sent past the hang-up count");
        }
        if (engine.LastImage() != lastImage) {
            lastImage = engine.LastImage();
            Require(lastImage.size() % 128 == 0, "a loaded image is whole blocks");
            for (std::size_t block = 0; block < lastImage.size() / 128; ++block) {
                Require(BlockWasSent(sent, static_cast<std::uint8_t>(block + 1),
                                     std::span(lastImage.data() + block * 128, 128)),
                        "a loaded image holds only blocks that arrived whole, in sequence");
            }
        }
    }
    return 0;
}
