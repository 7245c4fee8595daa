#include "romtools/RecordImage.h"

#include "romtools/FileBytes.h"

#include <algorithm>
#include <cstring>

namespace zelmor {

int RecordImage::Load(const std::string& path) {
    m_records.clear();
    m_pieces.clear();
    m_covered = AddressRanges();
    std::string bytes;
    if (const int error = ReadWholeFile(path, bytes); error != 0) {
        return error;
    }
    m_records.reserve((bytes.size() + RomRecord::kSize - 1) / RomRecord::kSize);
    for (std::size_t at = 0; at < bytes.size(); at += RomRecord::kSize) {
        std::uint8_t block[RomRecord::kSize] = {};
        std::memcpy(block, bytes.data() + at,
                    std::min<std::size_t>(RomRecord::kSize, bytes.size() - at));
        m_records.push_back(RomRecord::Decode(block));
    }
    // From the last record back: each one owns the addresses no later record has taken.
    for (std::size_t i = m_records.size(); i-- > 0;) {
        const RomRecord& record = m_records[i];
        const std::uint64_t first = record.address;
        const std::uint64_t end = first + RomRecord::kDataSize;
        for (const AddressRanges::Range& free : m_covered.Missing(first, end)) {
            m_pieces.push_back({free.first, free.end, record.data.data() + (free.first - first)});
        }
        m_covered.Add(first, end);
    }
    std::sort(m_pieces.begin(), m_pieces.end(),
              [](const Piece& a, const Piece& b) { return a.first < b.first; });
    return 0;
}

std::optional<std::uint8_t> RecordImage::ByteAt(std::uint64_t address) const {
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), address,
                               [](std::uint64_t a, const Piece& piece) { return a < piece.first; });
    if (it == m_pieces.begin()) {
        return std::nullopt;
    }
    --it;
    if (address >= it->end) {
        return std::nullopt;
    }
    return it->bytes[address - it->first];
}

} // namespace zelmor
