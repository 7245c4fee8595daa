/*
 * Keeps the set merged on every Add. Because of that, Intersects and Missing each look only at the
 * range before the query point and walk forward from there.
 */
#include "romtools/AddressRanges.h"

#include <algorithm>
#include <iterator>

namespace zelmor {

void AddressRanges::Add(std::uint64_t first, std::uint64_t end) {
    if (first >= end) {
        return;
    }
    auto it = m_ranges.upper_bound(first);
    // Step back to the previous range when it reaches `first`. Touching counts, so adding [10,20)
    // to {[0,10),[20,30)} merges all three into [0,30).
    if (it != m_ranges.begin() && std::prev(it)->second >= first) {
        --it;
    }
    while (it != m_ranges.end() && it->first <= end) {
        first = std::min(first, it->first);
        end = std::max(end, it->second);
        it = m_ranges.erase(it);
    }
    m_ranges.emplace_hint(it, first, end);
}

bool AddressRanges::Intersects(std::uint64_t first, std::uint64_t end) const {
    if (first >= end) {
        return false;
    }
    // The last range starting before `end` is the only one that can reach into [first, end).
    auto it = m_ranges.lower_bound(end);
    if (it == m_ranges.begin()) {
        return false;
    }
    --it;
    return it->second > first;
}

std::vector<AddressRanges::Range> AddressRanges::Missing(std::uint64_t first,
                                                         std::uint64_t end) const {
    std::vector<Range> missing;
    auto it = m_ranges.upper_bound(first);
    // Unlike Add, a range ending exactly at `first` is skipped here, because it covers none of the
    // query. With {[0,10),[20,30)}, Missing(5,25) yields only [10,20).
    if (it != m_ranges.begin() && std::prev(it)->second > first) {
        --it;
    }
    std::uint64_t at = first;
    for (; it != m_ranges.end() && it->first < end && at < end; ++it) {
        if (it->first > at) {
            missing.push_back({at, it->first});
        }
        at = std::max(at, it->second);
    }
    if (at < end) {
        missing.push_back({at, end});
    }
    return missing;
}

std::vector<AddressRanges::Range> AddressRanges::ranges() const {
    std::vector<Range> out;
    out.reserve(m_ranges.size());
    for (const auto& [first, end] : m_ranges) {
        out.push_back({first, end});
    }
    return out;
}

} // namespace zelmor
