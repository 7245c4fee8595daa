/*
 * Computes a position-weighted checksum over the memory image a record file leaves, and writes a
 * copy of that file with a sum value stored at a chosen address. Both entry points first load the
 * file into a RecordImage. ImageChecksum adds the bytes of the image's disjoint pieces, then 0xFF
 * for each gap between its covered ranges, with each byte weighted by its address mod the unit
 * size. WriteSum copies every record, patches the sum bytes into each one that covers them, and
 * adds one record for any sum bytes nothing covers, all through an AtomicWriter that is committed
 * last.
 */
#include "romtools/RomChecksum.h"

#include "platform/files/AtomicWriter.h"
#include "platform/files/FileAccess.h"
#include "romtools/RecordImage.h"

#include <algorithm>
#include <array>

namespace zelmor {
namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

// The weight of each position within a unit, indexed by address mod unit size.
std::array<std::uint32_t, 4> Weights(SumUnit unit, SumByteOrder order) {
    const int size = UnitBytes(unit);
    std::array<std::uint32_t, 4> weights{};
    for (int p = 0; p < size; ++p) {
        // Example: Word big-endian gives weights {256, 1}, so 0x12 at an even address and 0x34
        // after it add 0x1234.
        const int shift = order == SumByteOrder::Big ? 8 * (size - 1 - p) : 8 * p;
        weights[static_cast<std::size_t>(p)] = std::uint32_t{1} << shift;
    }
    return weights;
}

// Adds 0xFF placed in its unit for every address of [first, last], counted per position
// instead of byte by byte: a gap may span gigabytes.
std::uint32_t FillSum(std::uint64_t first, std::uint64_t last, int size,
                      const std::array<std::uint32_t, 4>& weights) {
    const auto below = [size](std::uint64_t x, int p) {
        // How many addresses in [0, x) have position p.
        const auto u = static_cast<std::uint64_t>(size);
        // Example with size 2 and x = 5: position 0 has 2 + 1 = 3 addresses (0, 2, 4), and
        // position 1 has 2 + 0 = 2 (1, 3).
        return x / u + (x % u > static_cast<std::uint64_t>(p) ? 1 : 0);
    };
    std::uint32_t sum = 0;
    for (int p = 0; p < size; ++p) {
        // Counting [0, last + 1) minus [0, first) leaves exactly [first, last], however wide the
        // gap.
        const std::uint64_t count = below(last + 1, p) - below(first, p);
        sum += static_cast<std::uint32_t>(count) * (0xFFu * weights[static_cast<std::size_t>(p)]);
    }
    return sum;
}

void Report(const ProgressSink& progress, int& shown, std::uint64_t done, std::uint64_t total) {
    const int percent =
        total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
    // `shown` is updated even without a sink, so the sink is only called when the value changes.
    if (progress && percent != shown) {
        progress(percent);
    }
    shown = percent;
}

} // namespace

int UnitBytes(SumUnit unit) {
    switch (unit) {
    case SumUnit::Word:
        return 2;
    case SumUnit::Long:
        return 4;
    case SumUnit::Byte:
        break;
    }
    return 1;
}

std::uint32_t CutToUnit(std::uint32_t value, SumUnit unit) {
    switch (unit) {
    case SumUnit::Word:
        return value & 0xFFFFu;
    case SumUnit::Long:
        return value;
    case SumUnit::Byte:
        break;
    }
    return value & 0xFFu;
}

std::uint32_t ImageChecksum(const RecordImage& image, std::uint32_t start, std::uint32_t end,
                            SumUnit unit, SumByteOrder order) {
    const int size = UnitBytes(unit);
    const std::array<std::uint32_t, 4> weights = Weights(unit, order);
    std::uint32_t sum = 0;
    for (const RecordImage::Piece& piece : image.pieces()) {
        const std::uint64_t first = std::max<std::uint64_t>(piece.first, start);
        // A piece's end is exclusive, hence end − 1. A piece wholly outside [start, end] gives
        // first > last and adds nothing.
        const std::uint64_t last = std::min<std::uint64_t>(piece.end - 1, end);
        for (std::uint64_t a = first; a <= last && first <= last; ++a) {
            sum += piece.bytes[a - piece.first] *
                   weights[static_cast<std::size_t>(a % static_cast<unsigned>(size))];
        }
    }
    // Starting at 0 makes the addresses below the first record a gap as well.
    std::uint64_t gapFirst = 0;
    for (const AddressRanges::Range& covered : image.covered().ranges()) {
        const std::uint64_t next = covered.first; // the record after the gap starts here
        // Only a gap closed by a record can count, so nothing after the last covered range is
        // added. When next ≤ start, the whole gap lies before the range.
        if (next > gapFirst && next > start && next <= end) {
            sum += FillSum(std::max<std::uint64_t>(gapFirst, start), next - 1, size, weights);
        }
        gapFirst = covered.end;
    }
    return CutToUnit(sum, unit);
}

ChecksumOutcome CalculateChecksum(const ChecksumRequest& request, const ProgressSink& progress) {
    ChecksumOutcome outcome;
    if (request.start > request.end) {
        outcome.result = ChecksumResult::RangeReversed;
        return outcome;
    }
    int shown = -1;
    Report(progress, shown, 0, 1);
    RecordImage image;
    if (const int error = image.Load(request.checkPath, request.stop); error != 0) {
        // kErrorInterrupted comes from `stop` being seen during the load; any other number is a
        // failed open or read.
        outcome.result = error == kErrorInterrupted ? ChecksumResult::Interrupted
                                                    : ChecksumResult::CheckFileUnreadable;
        outcome.cause = FileCauseFromErrno(error);
        outcome.errorNumber = error;
        return outcome;
    }
    outcome.checksum =
        ImageChecksum(image, request.start, request.end, request.unit, request.order);
    // Example: Byte unit, target 0 and checksum 0x3C give 0xFFFFFFC4, cut to 0xC4; 0x3C + 0xC4
    // wraps to 0.
    outcome.sumValue = CutToUnit(request.target - outcome.checksum, request.unit);
    Report(progress, shown, 1, 1);
    return outcome;
}

ChecksumOutcome WriteSum(const WriteSumRequest& request, const ProgressSink& progress) {
    ChecksumOutcome outcome;
    const int size = UnitBytes(request.unit);
    const std::uint64_t store = request.storeAddress;
    // Done in 64 bits before any reading: a Long at 0xFFFFFFFC ends exactly at 2^32 and fits, but
    // one at 0xFFFFFFFD is refused.
    if (store + static_cast<unsigned>(size) > kAddressSpace) {
        outcome.result = ChecksumResult::StoreAddressOutOfRange;
        return outcome;
    }
    RecordImage image;
    if (const int error = image.Load(request.checkPath, request.stop); error != 0) {
        outcome.result = error == kErrorInterrupted ? ChecksumResult::Interrupted
                                                    : ChecksumResult::CheckFileUnreadable;
        outcome.cause = FileCauseFromErrno(error);
        outcome.errorNumber = error;
        return outcome;
    }
    AtomicWriter output;
    const auto failed = [&outcome, &output](ChecksumResult result) {
        outcome.result = result;
        outcome.cause = FileCauseFromErrno(output.errorNumber());
        outcome.errorNumber = output.errorNumber();
        return outcome;
    };
    if (!output.Create(request.sumPath)) {
        return failed(ChecksumResult::SumFileUnavailable);
    }

    std::array<std::uint8_t, 4> sumBytes{};
    for (int i = 0; i < size; ++i) {
        // Example: Word with 0xABCD stores 0xAB, 0xCD big-endian and 0xCD, 0xAB little-endian.
        const int shift = request.order == SumByteOrder::Big ? 8 * (size - 1 - i) : 8 * i;
        sumBytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(request.sumValue >> shift);
    }
    const auto putSum = [&](RomRecord& record) {
        for (int i = 0; i < size; ++i) {
            const std::uint64_t at = store + static_cast<unsigned>(i);
            // Every record writes all 124 bytes, fill included, so each one whose window holds a
            // sum byte must carry it.
            if (at >= record.address && at < std::uint64_t{record.address} + RomRecord::kDataSize) {
                record.data[at - record.address] = sumBytes[static_cast<std::size_t>(i)];
            }
        }
    };
    std::uint8_t encoded[RomRecord::kSize];
    const auto write = [&](const RomRecord& record) {
        record.Encode(encoded);
        ++outcome.records;
        return output.Write(encoded, sizeof encoded);
    };

    int shown = -1;
    const std::uint64_t total = image.records().size();
    // Each record is taken by value, so the image keeps its original bytes for the ByteAt calls
    // that build the extra record.
    for (RomRecord record : image.records()) {
        if (request.stop != nullptr && request.stop->load()) {
            outcome.result = ChecksumResult::Interrupted;
            outcome.errorNumber = kErrorInterrupted;
            return outcome; // the sum file goes with `output`
        }
        putSum(record);
        if (!write(record)) {
            return failed(ChecksumResult::WriteFailed);
        }
        Report(progress, shown, outcome.records, total);
    }

    const std::vector<AddressRanges::Range> uncovered =
        image.covered().Missing(store, store + static_cast<unsigned>(size));
    if (!uncovered.empty()) {
        const std::uint64_t firstFree = uncovered.front().first;
        const std::vector<AddressRanges::Range> all = image.covered().ranges();
        const std::uint64_t imageEnd = all.empty() ? 0 : all.back().end;
        std::uint64_t first = firstFree;
        // Past the image, the record ends on the last sum byte but never starts below the image's
        // end. Example: with the image ending at 0x1000 and a Long at 0x2000, lastSum is 0x2003
        // and lowest is 0x2004 − 124 = 0x1F88.
        if (firstFree >= imageEnd) {
            const std::uint64_t lastSum = store + static_cast<unsigned>(size) - 1;
            const std::uint64_t lowest =
                lastSum + 1 >= RomRecord::kDataSize ? lastSum + 1 - RomRecord::kDataSize : 0;
            first = std::max(imageEnd, lowest);
        }
        // The record stays inside the address space; it holds the image's own bytes, so where
        // it starts changes nothing but its place.
        first = std::min(first, kAddressSpace - RomRecord::kDataSize);
        RomRecord extra;
        extra.address = static_cast<std::uint32_t>(first);
        for (int i = 0; i < RomRecord::kDataSize; ++i) {
            extra.data[static_cast<std::size_t>(i)] =
                image.ByteAt(first + static_cast<unsigned>(i)).value_or(RomRecord::kFill);
        }
        putSum(extra);
        if (!write(extra)) {
            return failed(ChecksumResult::WriteFailed);
        }
    }
    if (!output.Commit()) {
        return failed(ChecksumResult::WriteFailed);
    }
    Report(progress, shown, 1, 1);
    return outcome;
}

} // namespace zelmor
