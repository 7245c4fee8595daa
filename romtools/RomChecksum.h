#pragma once

#include "romtools/FileCause.h"
#include "romtools/Progress.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zelmor {

class RecordImage;

// Width of the units the checksum adds up.
enum class SumUnit : int {
    Byte = 0, // 1 byte
    Word = 1, // 2 bytes
    Long = 2, // 4 bytes
};

// Order of the bytes within a unit.
enum class SumByteOrder : int {
    Big = 0,
    Little = 1,
};

[[nodiscard]] int UnitBytes(SumUnit unit);
// The value cut to the unit's width (8, 16 or 32 bits).
[[nodiscard]] std::uint32_t CutToUnit(std::uint32_t value, SumUnit unit);

// The checksum of the image over `start` … `end` (both included): every byte counts once,
// placed in its unit by its address (for unit size u, position p = address mod u counts
// 256^(u − 1 − p) big-endian or 256^p little-endian). Addresses in a gap between records count
// as 0xFF, but only when the record after the gap starts above `start` and at most at `end`;
// addresses after the last record do not count. The result is cut to the unit's width.
[[nodiscard]] std::uint32_t ImageChecksum(const RecordImage& image, std::uint32_t start,
                                          std::uint32_t end, SumUnit unit, SumByteOrder order);

// How a checksum operation ended. The numbers are stable, for a command line's exit status.
enum class ChecksumResult : int {
    Done = 0,
    RangeReversed = 1,          // the start address is above the end address
    CheckFileUnreadable = 2,    // the record file cannot be opened or read
    StoreAddressOutOfRange = 3, // the sum value would pass address 0xFFFFFFFF
    SumFileUnavailable = 4,     // the output file cannot be created
    WriteFailed = 5,            // the output could not be written or put in place
    Interrupted = 6,            // `stop` was set; nothing was written
};

struct ChecksumOutcome {
    ChecksumResult result = ChecksumResult::Done;
    FileCause cause = FileCause::None;
    int errorNumber = 0;
    std::uint32_t checksum = 0; // Calculate: the image's checksum
    std::uint32_t sumValue = 0; // Calculate: what makes the checksum equal the target
    std::uint64_t records = 0;  // WriteSum: records written
};

struct ChecksumRequest {
    std::string checkPath;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    SumUnit unit = SumUnit::Byte;
    SumByteOrder order = SumByteOrder::Big;
    std::uint32_t target = 0;                // the checksum the image shall have
    const std::atomic<bool>* stop = nullptr; // set from another thread to stop the reading
};

// Reads the record file and computes its checksum and the sum value (target − checksum, cut to
// the unit's width).
[[nodiscard]] ChecksumOutcome CalculateChecksum(const ChecksumRequest& request,
                                                const ProgressSink& progress = {});

struct WriteSumRequest {
    std::string checkPath;
    std::string sumPath; // may be the check file itself
    std::uint32_t storeAddress = 0;
    std::uint32_t sumValue = 0;
    SumUnit unit = SumUnit::Byte;
    SumByteOrder order = SumByteOrder::Big;
    const std::atomic<bool>* stop = nullptr; // set from another thread; the sum file is abandoned
};

// Copies the record file to the sum file with the unit's bytes of the sum value stored at the
// store address (first the most significant byte big-endian, the least significant one
// little-endian). Every record that covers a sum byte carries it, so the value holds whichever
// record the printer applies last. Sum bytes that no record covers get one more record, at the
// end of the file, that holds them and otherwise the image's own bytes (0xFF where it has none):
// it starts at the first such byte inside a gap, or beyond the image at the greater of the
// image's end and the last sum byte − 123. The sum file is written aside and put in place only
// when complete.
[[nodiscard]] ChecksumOutcome WriteSum(const WriteSumRequest& request,
                                       const ProgressSink& progress = {});

} // namespace zelmor
