#pragma once

#include "romtools/BinaryReader.h"
#include "romtools/FileCause.h"
#include "romtools/IntelHexReader.h"
#include "romtools/Progress.h"
#include "romtools/SRecordReader.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace zelmor {

// Source forms of a ROM image.
enum class RomFormat : int {
    None = -1, // no format chosen yet
    SRecord = 0,
    IntelHex = 1,
    Binary = 2,
};

struct ConvertRequest {
    std::string sourcePath;
    std::string outputPath;
    RomFormat format = RomFormat::None;
    // Test every line's checksum and length before converting (text formats only).
    bool verifyChecksums = false;
    // Move the image so that its lowest data byte lands here. A binary image is always placed
    // from this address (0 when empty).
    std::optional<std::uint32_t> newBase;
    // Set from another thread to stop the conversion; the output is then abandoned.
    const std::atomic<bool>* stop = nullptr;
};

// How a conversion ended. The numbers are stable, for a command line's exit status.
enum class ConvertResult : int {
    Done = 0,
    NoFormat = 1,          // no source format was chosen
    SourceUnreadable = 2,  // the source cannot be opened or read
    ChecksumMismatch = 3,  // a line failed the checksum test
    NotInFormat = 4,       // a line does not belong to the format, or the image cannot be placed
    OutputUnavailable = 5, // the output file cannot be created
    WriteFailed = 6,       // the output could not be written or put in place
    Interrupted = 7,       // `stop` was set; nothing was written
};

// Why a conversion that NotInFormat covers was refused.
enum class FormatFault : int {
    None = 0,
    Line = 1,            // a line is foreign to the format or broken
    AddressRange = 2,    // a byte would land outside 0 … 0xFFFFFFFF
    OverlappingData = 3, // a record's fill would erase data an earlier record delivered
};

struct ConvertOutcome {
    ConvertResult result = ConvertResult::Done;
    FormatFault fault = FormatFault::None;
    FileCause cause = FileCause::None; // WriteFailed, OutputUnavailable, SourceUnreadable
    int errorNumber = 0;               // the system's error number behind `cause`
    std::uint64_t records = 0;         // records written
    std::uint64_t line = 0;            // FormatFault::Line, ChecksumMismatch: the line, 1 first
};

// Turns an S-record, Intel HEX or binary image into a file of RomRecords: one record per run of
// consecutive addresses of at most 124 bytes, in the order the runs are read. The output is
// written aside and replaces a file of its name only when it is complete; nothing is left
// behind when the conversion fails.
//
// The converter applies the image as the printer will: records in file order, each writing its
// 0xFF fill too. A record whose 124 addresses hold data that an earlier record delivered would
// erase it, so such a source (out of order, or with a record repeated) is refused.
class RomConverter {
public:
    RomConverter() = default;

    // Progress is the share of the source read.
    [[nodiscard]] ConvertOutcome Convert(const ConvertRequest& request,
                                         const ProgressSink& progress = {});

    // The percentage `position` is of `length`, in 64 bits; an empty source counts as read.
    [[nodiscard]] static int Percent(std::uint64_t position, std::uint64_t length);

private:
    ConvertOutcome Run(const ConvertRequest& request, const ProgressSink& progress);
    int ReadChunk(RomFormat format, std::uint8_t* buffer, std::uint64_t* startAddress);
    [[nodiscard]] std::uint64_t SourcePosition(RomFormat format) const;
    [[nodiscard]] std::uint64_t SourceLength(RomFormat format) const;
    [[nodiscard]] int SourceError(RomFormat format) const;
    [[nodiscard]] std::uint64_t BadLine(RomFormat format) const;
    void CloseAll();

    CSRecordReader m_sRecordReader;
    CIntelHexReader m_intelHexReader;
    CBinaryReader m_binaryReader;
};

} // namespace zelmor
