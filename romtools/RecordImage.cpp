#include "romtools/RecordImage.h"

#include "platform/files/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {

int RecordImage::Load(const std::string& path, const std::atomic<bool>* stop) {
    m_records.clear();
    m_pieces.clear();
    m_covered = AddressRanges();
    int fd = -1;
    // Records of the whole 32-bit address space, and no more.
    constexpr std::uint64_t kMaxRecordFileBytes =
        ((std::uint64_t{1} << 32) / RomRecord::kDataSize + 1) * RomRecord::kSize;
    if (const int error = OpenInputFile(path, kMaxRecordFileBytes, fd); error != 0) {
        return error;
    }
    // Decoded piece by piece straight into the records, so that the file's bytes are never
    // held twice: the memory stays near the file's size.
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        m_records.reserve((static_cast<std::size_t>(st.st_size) + RomRecord::kSize - 1) /
                          RomRecord::kSize);
    }
    constexpr std::size_t kPieceRecords = 8192;
    std::vector<std::uint8_t> piece(kPieceRecords * RomRecord::kSize);
    std::size_t held = 0; // bytes in `piece` not yet decoded
    int result = 0;
    for (;;) {
        if (stop != nullptr && stop->load()) {
            result = kErrorInterrupted;
            break;
        }
        const ssize_t n = ::read(fd, piece.data() + held, piece.size() - held);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = errno;
            break;
        }
        held += static_cast<std::size_t>(n);
        const bool end = n == 0;
        std::size_t at = 0;
        for (; at + RomRecord::kSize <= held; at += RomRecord::kSize) {
            m_records.push_back(RomRecord::Decode(piece.data() + at));
        }
        if (end && at < held) {
            // Every record is whole in a file the converter wrote: a short end is a file cut
            // off or no record file at all, and zeros in place of its missing bytes would be a
            // record nobody wrote.
            result = kErrorPartialRecord;
            break;
        }
        std::memmove(piece.data(), piece.data() + at, held - at);
        held -= at;
        if (end) {
            break;
        }
    }
    ::close(fd);
    if (result != 0) {
        m_records.clear();
        m_records.shrink_to_fit();
        return result;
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
