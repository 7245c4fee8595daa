// The checksum tool reads record files that may come from anywhere: any length (one that ends
// inside a record is refused), any addresses, records overlapping in any order. The image must
// hold, at every address, the byte of the last record that covers it, and the checksum must count
// exactly the bytes of that image (and the erased fill of the gaps inside the range).
#include "fuzz/MemoryFile.h"
#include "fuzz/Require.h"
#include "platform/files/FileAccess.h"
#include "romtools/RecordImage.h"
#include "romtools/RomChecksum.h"
#include "romtools/RomRecord.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace zelmor::fuzz;
using zelmor::RecordImage;
using zelmor::RomRecord;

// The byte the last record covering `address` puts there.
std::optional<std::uint8_t> LastWriter(const std::vector<RomRecord>& records,
                                       std::uint64_t address) {
    for (std::size_t i = records.size(); i-- > 0;) {
        const std::uint64_t first = records[i].address;
        if (address >= first && address < first + RomRecord::kDataSize) {
            return records[i].data[address - first];
        }
    }
    return std::nullopt;
}

std::uint32_t Checksum(const std::vector<RomRecord>& records, std::uint32_t start,
                       std::uint32_t end, int unitBytes, bool bigEndian) {
    std::vector<std::optional<std::uint8_t>> bytes;
    for (std::uint64_t a = start; a <= end; ++a) {
        bytes.push_back(LastWriter(records, a));
    }
    std::uint32_t sum = 0;
    bool recordFollows = false; // a record starts after the address, within the range
    for (std::size_t i = bytes.size(); i-- > 0;) {
        std::optional<std::uint8_t> byte = bytes[i];
        if (byte) {
            recordFollows = true;
        } else if (recordFollows) {
            byte = RomRecord::kFill; // a gap inside the range reads as erased memory
        } else {
            continue;
        }
        const std::uint64_t a = start + i;
        const auto position = static_cast<int>(a % static_cast<unsigned>(unitBytes));
        const int shift = bigEndian ? 8 * (unitBytes - 1 - position) : 8 * position;
        sum += std::uint32_t{*byte} << shift;
    }
    return unitBytes == 4 ? sum : sum & ((1u << (8 * unitBytes)) - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    RecordImage image;
    if (size % RomRecord::kSize != 0) {
        // A record made up of zeros would be one nobody wrote, so a cut file gives no image.
        Require(image.Load(file.Path()) == zelmor::kErrorPartialRecord,
                "a file that ends inside a record is refused");
        Require(image.records().empty() && image.pieces().empty(),
                "a refused file leaves no image");
        return 0;
    }
    Require(image.Load(file.Path()) == 0, "a readable file loads");

    // The records as the file holds them.
    std::vector<RomRecord> records;
    for (std::size_t at = 0; at < size; at += RomRecord::kSize) {
        records.push_back(RomRecord::Decode(data + at));
    }
    Require(image.records().size() == records.size(), "every 128 bytes make one record");

    const auto& pieces = image.pieces();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Require(pieces[i].first < pieces[i].end, "a piece holds bytes");
        Require(i == 0 || pieces[i - 1].end <= pieces[i].first, "pieces ascend without overlap");
    }
    for (const RomRecord& record : records) {
        const std::uint64_t first = record.address;
        // Each covered address, and the ones just outside the record.
        for (std::uint64_t a = first == 0 ? 0 : first - 1; a <= first + RomRecord::kDataSize; ++a) {
            Require(image.ByteAt(a) == LastWriter(records, a),
                    "each address holds the byte of the last record covering it");
            Require(image.covered().Contains(a) == LastWriter(records, a).has_value(),
                    "the covered addresses are those the records name");
        }
    }

    // The checksum over a stretch starting at the first record.
    if (!records.empty()) {
        const std::uint32_t start = records.front().address;
        const std::uint32_t end = start > 0xFFFFFFFFu - 400 ? 0xFFFFFFFFu : start + 400;
        for (const auto unit :
             {zelmor::SumUnit::Byte, zelmor::SumUnit::Word, zelmor::SumUnit::Long}) {
            for (const auto order : {zelmor::SumByteOrder::Big, zelmor::SumByteOrder::Little}) {
                const std::uint32_t got = zelmor::ImageChecksum(image, start, end, unit, order);
                Require(got == Checksum(records, start, end, zelmor::UnitBytes(unit),
                                        order == zelmor::SumByteOrder::Big),
                        "the checksum counts the image's bytes and the gaps' fill in range");
            }
        }
    }
    return 0;
}
