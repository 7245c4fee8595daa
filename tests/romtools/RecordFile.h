#pragma once

// Reading a file of 128-byte records back for the tests, and the image it leaves in memory when
// its records are applied in file order, as the printer applies them.

#include "tests/support/TempDir.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelmor::test {

struct FileRecord {
    std::uint32_t address;
    std::vector<std::uint8_t> data; // 124 bytes
};

inline std::vector<FileRecord> ReadRecords(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::vector<FileRecord> records;
    for (std::size_t at = 0; at + 128 <= bytes.size(); at += 128) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        records.push_back({(std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                               (std::uint32_t{p[2]} << 8) | p[3],
                           std::vector<std::uint8_t>(p + 4, p + 128)});
    }
    return records;
}

inline std::string RecordBytes(const std::vector<FileRecord>& records) {
    std::string bytes;
    for (const FileRecord& r : records) {
        bytes += static_cast<char>(r.address >> 24);
        bytes += static_cast<char>(r.address >> 16);
        bytes += static_cast<char>(r.address >> 8);
        bytes += static_cast<char>(r.address);
        std::vector<std::uint8_t> data = r.data;
        data.resize(124, 0xFF);
        bytes.append(data.begin(), data.end());
    }
    return bytes;
}

inline std::map<std::uint64_t, std::uint8_t> AppliedImage(const std::vector<FileRecord>& records) {
    std::map<std::uint64_t, std::uint8_t> image;
    for (const FileRecord& r : records) {
        for (std::size_t i = 0; i < r.data.size(); ++i) {
            image[std::uint64_t{r.address} + i] = r.data[i];
        }
    }
    return image;
}

} // namespace zelmor::test
