#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace zelmor {

// A set of addresses kept as disjoint, merged half-open ranges [first, end). Images are mostly
// read in ascending order, so a new range usually merges with the last one and the set stays
// small.
class AddressRanges {
public:
    struct Range {
        std::uint64_t first;
        std::uint64_t end;
    };

    void Add(std::uint64_t first, std::uint64_t end);
    [[nodiscard]] bool Intersects(std::uint64_t first, std::uint64_t end) const;
    [[nodiscard]] bool Contains(std::uint64_t address) const {
        return Intersects(address, address + 1);
    }
    // The parts of [first, end) that are not in the set, in ascending order.
    [[nodiscard]] std::vector<Range> Missing(std::uint64_t first, std::uint64_t end) const;
    // The ranges in ascending order.
    [[nodiscard]] std::vector<Range> ranges() const;
    [[nodiscard]] bool empty() const { return m_ranges.empty(); }

private:
    std::map<std::uint64_t, std::uint64_t> m_ranges; // first → end
};

} // namespace zelmor
