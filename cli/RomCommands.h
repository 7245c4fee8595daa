#pragma once

#include "cli/CommandContext.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelmor::cli {

struct ConvertOptions {
    int format = -1; // 0 S-records, 1 Intel HEX, 2 binary
    std::optional<std::uint32_t> base;
    bool verify = false;
    std::string source;
    std::string output;
};

// `zelmor rom convert`: the conversion page's operation.
[[nodiscard]] int RunRomConvert(const CommandContext& context, const ConvertOptions& options);

struct ChecksumOptions {
    std::string file;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    int unit = 0;  // 0 byte, 1 word, 2 long
    int order = 0; // 0 big, 1 little
    std::uint32_t target = 0;
    std::string writePath; // empty: only calculate
    std::uint32_t at = 0;
};

// `zelmor rom checksum`: the checksum page's calculation, and with a write path its copy with
// the sum value stored.
[[nodiscard]] int RunRomChecksum(const CommandContext& context, const ChecksumOptions& options);

} // namespace zelmor::cli
