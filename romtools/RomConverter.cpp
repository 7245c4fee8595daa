/*
 * Turns an S-record, Intel HEX or binary source into a file of RomRecords, one record per chunk of
 * up to 124 data bytes. Run opens the reader of the requested format. Its loop then reads a chunk
 * into a fill-initialised record, places it with PlaceRun, refuses a record whose window covers
 * data an earlier one delivered, and encodes and writes it through an AtomicWriter until the
 * reader reports the end. The small dispatch methods forward to the chosen format's reader, and
 * Convert closes all readers after every run, whatever its result.
 */
#include "romtools/RomConverter.h"

#include "platform/files/AtomicWriter.h"
#include "romtools/AddressRanges.h"
#include "romtools/RomRecord.h"

namespace zelmor {

int RomConverter::Percent(std::uint64_t position, std::uint64_t length) {
    // Example: 50 of 200 bytes gives 25; a zero length, or a position at or past the end, gives
    // 100.
    if (length == 0 || position >= length) {
        return 100;
    }
    // 64 bits: the product passes 32 bits for sources beyond 42 MB.
    return static_cast<int>(position * 100 / length);
}

ConvertOutcome RomConverter::Convert(const ConvertRequest& request, const ProgressSink& progress) {
    ConvertOutcome outcome = Run(request, progress);
    // Closed after every conversion, so that the next one can open its source.
    CloseAll();
    return outcome;
}

ConvertOutcome RomConverter::Run(const ConvertRequest& request, const ProgressSink& progress) {
    ConvertOutcome outcome;
    int opened = -1;
    switch (request.format) {
    case RomFormat::SRecord:
        opened = m_sRecordReader.Open(request.sourcePath, request.verifyChecksums);
        break;
    case RomFormat::IntelHex:
        opened = m_intelHexReader.Open(request.sourcePath, request.verifyChecksums);
        break;
    case RomFormat::Binary:
        // The binary reader takes no checksum flag.
        opened = m_binaryReader.Open(request.sourcePath);
        break;
    case RomFormat::None:
        outcome.result = ConvertResult::NoFormat;
        return outcome;
    }
    // Open's result is mapped as follows: 0 goes on. −2 is a checksum mismatch and −3 a line not
    // in the format, both reported with the reader's bad line. Any other value is a source
    // failure, reported with the reader's last error.
    switch (opened) {
    case 0:
        break;
    case -2:
        outcome.result = ConvertResult::ChecksumMismatch;
        outcome.line = BadLine(request.format);
        return outcome;
    case -3:
        outcome.result = ConvertResult::NotInFormat;
        outcome.fault = FormatFault::Line;
        outcome.line = BadLine(request.format);
        return outcome;
    default:
        outcome.result = ConvertResult::SourceUnreadable;
        outcome.errorNumber = SourceError(request.format);
        outcome.cause = FileCauseFromErrno(outcome.errorNumber);
        return outcome;
    }

    const bool binary = request.format == RomFormat::Binary;
    // Binary sources are always relocated, to 0 when no new base is given; text sources are
    // relocated only when a base is given.
    const bool relocate = binary || request.newBase.has_value();
    const std::uint32_t newBase = request.newBase.value_or(0);
    // Stays 0 for binary; for a text format it is the reader's lowest address, handed to PlaceRun
    // with the base.
    std::uint32_t lowest = 0;
    if (request.format == RomFormat::SRecord) {
        lowest = m_sRecordReader.lowestAddress();
    } else if (request.format == RomFormat::IntelHex) {
        lowest = m_intelHexReader.lowestAddress();
    }

    AtomicWriter output;
    if (!output.Create(request.outputPath, {request.sourcePath})) {
        outcome.result = ConvertResult::OutputUnavailable;
        outcome.cause = FileCauseFromErrno(output.errorNumber());
        outcome.errorNumber = output.errorNumber();
        return outcome;
    }

    AddressRanges delivered; // addresses that hold data written by an earlier record
    RomRecord record;
    std::uint8_t encoded[RomRecord::kSize];
    int shownPercent = -1;
    for (;;) {
        // Refilled for each chunk, so the bytes past a short chunk's count hold fill rather than
        // the previous chunk's data.
        record.data.fill(RomRecord::kFill);
        std::uint64_t start = 0;
        const int count = ReadChunk(request.format, record.data.data(), &start);
        // Progress is reported before the count is checked, so even the final or a failing read
        // updates it.
        const int percent = Percent(SourcePosition(request.format), SourceLength(request.format));
        if (progress && percent != shownPercent) {
            progress(percent);
        }
        shownPercent = percent;
        if (count < 0) {
            outcome.result = ConvertResult::SourceUnreadable;
            outcome.errorNumber = SourceError(request.format);
            outcome.cause = FileCauseFromErrno(outcome.errorNumber);
            return outcome; // the pending output goes with `output`
        }
        if (count == 0) {
            break;
        }
        // Checked only after a chunk has been read, and before it is placed; nothing is committed
        // then.
        if (request.stop != nullptr && request.stop->load()) {
            outcome.result = ConvertResult::Interrupted;
            outcome.errorNumber = kErrorInterrupted;
            return outcome;
        }
        const std::optional<std::uint32_t> placed =
            PlaceRun(start, count, relocate, newBase, lowest);
        if (!placed) {
            outcome.result = ConvertResult::NotInFormat;
            outcome.fault = FormatFault::AddressRange;
            return outcome;
        }
        // The whole 124-byte window is tested because a later record's fill overwrites what it
        // covers. With [0x100, 0x110) delivered, a run at 0xC0 is refused and one at 0x110 passes.
        if (delivered.Intersects(*placed, std::uint64_t{*placed} + RomRecord::kDataSize)) {
            outcome.result = ConvertResult::NotInFormat;
            outcome.fault = FormatFault::OverlappingData;
            return outcome;
        }
        // Only the `count` bytes actually read are marked, so the next run may start inside this
        // record's fill.
        delivered.Add(*placed, std::uint64_t{*placed} + static_cast<unsigned>(count));
        record.address = *placed;
        record.Encode(encoded);
        if (!output.Write(encoded, sizeof encoded)) {
            outcome.result = ConvertResult::WriteFailed;
            outcome.cause = FileCauseFromErrno(output.errorNumber());
            outcome.errorNumber = output.errorNumber();
            return outcome;
        }
        ++outcome.records;
    }
    if (!output.Commit()) {
        outcome.result = ConvertResult::WriteFailed;
        outcome.cause = FileCauseFromErrno(output.errorNumber());
        outcome.errorNumber = output.errorNumber();
        return outcome;
    }
    return outcome;
}

int RomConverter::ReadChunk(RomFormat format, std::uint8_t* buffer, std::uint64_t* startAddress) {
    switch (format) {
    case RomFormat::SRecord:
        return m_sRecordReader.ReadChunk(buffer, RomRecord::kDataSize, startAddress);
    case RomFormat::IntelHex:
        return m_intelHexReader.ReadChunk(buffer, RomRecord::kDataSize, startAddress);
    case RomFormat::Binary:
        return m_binaryReader.ReadChunk(buffer, RomRecord::kDataSize, startAddress);
    case RomFormat::None:
        break;
    }
    // RomFormat::None reads as an immediate end; Run returns before the loop for it anyway.
    return 0;
}

std::uint64_t RomConverter::SourcePosition(RomFormat format) const {
    switch (format) {
    case RomFormat::SRecord:
        return m_sRecordReader.position();
    case RomFormat::IntelHex:
        return m_intelHexReader.position();
    case RomFormat::Binary:
        return m_binaryReader.position();
    case RomFormat::None:
        break;
    }
    return 0;
}

std::uint64_t RomConverter::SourceLength(RomFormat format) const {
    switch (format) {
    case RomFormat::SRecord:
        return m_sRecordReader.length();
    case RomFormat::IntelHex:
        return m_intelHexReader.length();
    case RomFormat::Binary:
        return m_binaryReader.length();
    case RomFormat::None:
        break;
    }
    return 0;
}

int RomConverter::SourceError(RomFormat format) const {
    switch (format) {
    case RomFormat::SRecord:
        return m_sRecordReader.lastError();
    case RomFormat::IntelHex:
        return m_intelHexReader.lastError();
    case RomFormat::Binary:
        return m_binaryReader.lastError();
    case RomFormat::None:
        break;
    }
    return 0;
}

std::uint64_t RomConverter::BadLine(RomFormat format) const {
    switch (format) {
    case RomFormat::SRecord:
        return m_sRecordReader.badLine();
    case RomFormat::IntelHex:
        return m_intelHexReader.badLine();
    case RomFormat::Binary:
    case RomFormat::None:
        break;
    }
    return 0;
}

// All three readers are closed, whichever one was opened.
void RomConverter::CloseAll() {
    m_sRecordReader.Close();
    m_intelHexReader.Close();
    m_binaryReader.Close();
}

} // namespace zelmor
