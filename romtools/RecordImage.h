#pragma once

#include "romtools/AddressRanges.h"
#include "romtools/RomRecord.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelmor {

// A file of RomRecords read as the memory image it leaves behind: the records are applied in
// file order, each writing all of its 124 bytes (its 0xFF fill too), so where records overlap the
// later one wins. The converter's own output overlaps wherever a run starts less than 124 bytes
// after the previous one.
class RecordImage {
public:
    // A stretch of consecutive addresses whose bytes come from one record.
    struct Piece {
        std::uint64_t first;
        std::uint64_t end;
        const std::uint8_t* bytes; // the byte of address `first`
    };

    RecordImage() = default;
    // The pieces point into the records.
    RecordImage(const RecordImage&) = delete;
    RecordImage& operator=(const RecordImage&) = delete;

    // Reads the regular file at `path`, a whole number of records. Returns 0, or the error number
    // of the failed open or read (see platform/files/FileAccess.h; kErrorInterrupted once `stop`
    // is set, kErrorPartialRecord for a file that ends inside a record).
    [[nodiscard]] int Load(const std::string& path, const std::atomic<bool>* stop = nullptr);

    [[nodiscard]] const std::vector<RomRecord>& records() const { return m_records; }
    // The image in ascending, disjoint pieces.
    [[nodiscard]] const std::vector<Piece>& pieces() const { return m_pieces; }
    // Every address some record covers.
    [[nodiscard]] const AddressRanges& covered() const { return m_covered; }
    // The byte the image holds at `address`, empty where no record covers it.
    [[nodiscard]] std::optional<std::uint8_t> ByteAt(std::uint64_t address) const;

private:
    std::vector<RomRecord> m_records;
    std::vector<Piece> m_pieces;
    AddressRanges m_covered;
};

} // namespace zelmor
