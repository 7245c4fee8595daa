// S-record images come from other tools and from hand edits. The reader must refuse what is not
// the format (and anything but empty lines after the termination record) alike with and without
// the checksum test, and deliver exactly the data bytes the lines name, each at its line's
// address.
#include "fuzz/ImageBytes.h"
#include "fuzz/MemoryFile.h"
#include "fuzz/Require.h"
#include "romtools/SRecordReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace {

using namespace zelmor::fuzz;

// What a whole file should give: whether it is an S-record file, whether every line's
// checksum holds up to the end record, its data bytes in file order and the lowest address that
// holds data.
struct Expected {
    bool wellFormed = true;
    bool checksumsHold = true;
    std::vector<PlacedByte> bytes;
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
};

Expected Read(std::string_view text) {
    Expected expected;
    bool ended = false;
    for (const std::string_view line : TextLines(text)) {
        if (ended) {
            // Whatever follows the termination record would be read by some tools and not by
            // others, so only the empty lines an editor leaves may stand there.
            if (!line.empty()) {
                expected.wellFormed = false;
                break;
            }
            continue;
        }
        if (line.size() < 4 || line[0] != 'S' || !HexFrom(line, 1) ||
            line.size() != 4 + 2 * std::size_t{PairValue(line, 2)}) {
            expected.wellFormed = false;
            break;
        }
        const int count = PairValue(line, 2);
        const int addressBytes = line[1] == '1' ? 2 : line[1] == '2' ? 3 : line[1] == '3' ? 4 : 0;
        // Every record holds at least its checksum, a data record its address too.
        if (count < addressBytes + 1) {
            expected.wellFormed = false;
            break;
        }
        unsigned sum = 0;
        for (std::size_t at = 2; at + 2 < line.size(); at += 2) {
            sum += PairValue(line, at);
        }
        if (static_cast<std::uint8_t>(~sum) != PairValue(line, line.size() - 2)) {
            expected.checksumsHold = false;
        }
        if (line[1] == '7' || line[1] == '8' || line[1] == '9') {
            ended = true;
            continue;
        }
        if (addressBytes == 0) {
            continue;
        }
        std::uint64_t address = 0;
        for (int i = 0; i < addressBytes; ++i) {
            address = address * 256 + PairValue(line, 4 + 2 * static_cast<std::size_t>(i));
        }
        const int dataBytes = count - addressBytes - 1;
        if (dataBytes > 0) {
            expected.lowest = std::min(expected.lowest, address);
        }
        for (int i = 0; i < dataBytes; ++i) {
            const std::size_t at = 4 + 2 * static_cast<std::size_t>(addressBytes + i);
            expected.bytes.push_back({address + static_cast<unsigned>(i), PairValue(line, at)});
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
        zelmor::CSRecordReader reader;
        const int opened = reader.Open(file.Path(), verify);
        // The lines are judged before any checksum: the test can only add a refusal.
        const int expectedOpen = !expected.wellFormed                ? -3
                                 : verify && !expected.checksumsHold ? -2
                                                                     : 0;
        Require(opened == expectedOpen, "a file is refused exactly when it breaks the format");
        if (opened != 0) {
            continue;
        }
        Require(reader.lowestAddress() ==
                    (expected.bytes.empty() ? 0 : static_cast<std::uint32_t>(expected.lowest)),
                "the lowest address is that of the lowest data byte");
        // Small buffers cut lines in the middle; large ones join lines into one run.
        const int capacity = verify ? 1 + static_cast<int>(size % 61) : 4096;
        const auto delivered = DeliveredBytes(reader, capacity, size);
        Require(delivered == expected.bytes,
                "every data byte is delivered once, in file order, at its line's address");
        Require(reader.Close() == 1, "an open reader closes");
    }
    return 0;
}
