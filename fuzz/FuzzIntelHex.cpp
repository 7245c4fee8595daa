// Intel HEX images come from other tools and from hand edits. The reader must refuse what is not
// the format (and anything but empty lines after the end of the data) alike with and without the
// checksum test, follow the extended bases, and deliver exactly the data bytes the lines name,
// each at its line's address plus the base in force.
#include "fuzz/ImageBytes.h"
#include "fuzz/MemoryFile.h"
#include "fuzz/Require.h"
#include "romtools/IntelHexReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace {

using namespace zelmor::fuzz;

struct Expected {
    bool wellFormed = true;    // every line up to the end record, and nothing but empty lines after
    bool checksumsHold = true; // up to the end record
    std::vector<PlacedByte> bytes;
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
};

enum class Kind { Data, Skip, Base, End, EmptyData, Broken };

Kind KindOf(std::string_view line) {
    if (line.size() < 11 || line[0] != ':' || !HexFrom(line, 1) ||
        line.size() != 11 + 2 * std::size_t{PairValue(line, 1)}) {
        return Kind::Broken;
    }
    const int count = PairValue(line, 1);
    switch (PairValue(line, 7)) {
    case 0x00:
    case 0x51:
        return count == 0 ? Kind::EmptyData : Kind::Data;
    case 0x01:
        return Kind::End;
    case 0x02:
    case 0x04:
        return count == 2 ? Kind::Base : Kind::Broken;
    default:
        return Kind::Skip;
    }
}

std::uint64_t BaseOf(std::string_view line) {
    const std::uint64_t value = PairValue(line, 9) * 256u + PairValue(line, 11);
    return PairValue(line, 7) == 0x02 ? value * 16 : value * 65536;
}

Expected Read(std::string_view text) {
    Expected expected;
    std::uint64_t base = 0;
    bool ended = false;
    for (const std::string_view line : TextLines(text)) {
        if (ended) {
            // Whatever follows the end would be read by some tools and not by others, so only
            // the empty lines an editor leaves may stand there.
            if (!line.empty()) {
                expected.wellFormed = false;
                break;
            }
            continue;
        }
        const Kind kind = KindOf(line);
        if (kind == Kind::Broken) {
            expected.wellFormed = false;
            break;
        }
        unsigned sum = 0;
        for (std::size_t at = 1; at + 2 < line.size(); at += 2) {
            sum += PairValue(line, at);
        }
        if (static_cast<std::uint8_t>(-sum) != PairValue(line, line.size() - 2)) {
            expected.checksumsHold = false;
        }
        if (kind == Kind::End || kind == Kind::EmptyData) {
            ended = true;
        } else if (kind == Kind::Base) {
            base = BaseOf(line);
        } else if (kind == Kind::Data) {
            const std::uint64_t address = base + PairValue(line, 3) * 256u + PairValue(line, 5);
            const int count = PairValue(line, 1);
            expected.lowest = std::min(expected.lowest, address);
            for (int i = 0; i < count; ++i) {
                expected.bytes.push_back(
                    {address + static_cast<unsigned>(i), PairValue(line, 9 + 2 * std::size_t(i))});
            }
        }
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Expected expected = Read(text);

    for (const bool verify : {false, true}) {
        zelmor::CIntelHexReader reader;
        const int opened = reader.Open(file.Path(), verify);
        // The lines are judged before any checksum: the test can only add a refusal.
        const int expectedOpen = !expected.wellFormed                ? -3
                                 : verify && !expected.checksumsHold ? -2
                                                                     : 0;
        Require(opened == expectedOpen, "a file is refused exactly when it breaks the format");
        if (opened != 0) {
            continue;
        }
        const std::uint32_t lowest = expected.lowest == std::numeric_limits<std::uint64_t>::max()
                                         ? 0
                                         : static_cast<std::uint32_t>(expected.lowest);
        Require(reader.lowestAddress() == lowest, "the lowest address is that of the lowest data");
        const int capacity = verify ? 1 + static_cast<int>(size % 61) : 4096;
        const auto delivered = DeliveredBytes(reader, capacity, size);
        Require(delivered == expected.bytes,
                "every data byte is delivered once, in order, at its address plus the base");
        Require(reader.Close() == 1, "an open reader closes");
    }
    return 0;
}
