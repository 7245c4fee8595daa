#pragma once

#include "link/LinkState.h"

#include <atomic>
#include <cstdint>

namespace zelmor::link {

// The link state shared by the owner's thread and the worker, with a generation count that
// every change advances. A thread that decides on a snapshot ("the queue is empty, so go Idle")
// replaces exactly that snapshot, so a change by the other thread in between, even one that
// keeps the same state, makes its replacement fail instead of being overwritten.
class SharedLinkState {
public:
    struct Snapshot {
        LinkState state;
        std::uint32_t generation;
    };

    explicit SharedLinkState(LinkState initial) : m_word(Pack({initial, 0})) {}

    [[nodiscard]] Snapshot Load() const { return Unpack(m_word.load()); }
    [[nodiscard]] LinkState Get() const { return Load().state; }

    // Sets `next` if nothing changed since `seen`; false otherwise.
    [[nodiscard]] bool Replace(Snapshot seen, LinkState next) {
        std::uint64_t expected = Pack(seen);
        return m_word.compare_exchange_strong(expected, Pack({next, seen.generation + 1}));
    }

    // Sets `to` if the state is `from`, whatever its generation; false otherwise.
    [[nodiscard]] bool Move(LinkState from, LinkState to) {
        Snapshot seen = Load();
        while (seen.state == from) {
            if (Replace(seen, to)) {
                return true;
            }
            seen = Load();
        }
        return false;
    }

private:
    static std::uint64_t Pack(Snapshot s) {
        return (static_cast<std::uint64_t>(s.generation) << 32) |
               static_cast<std::uint32_t>(s.state);
    }
    static Snapshot Unpack(std::uint64_t word) {
        return {static_cast<LinkState>(static_cast<std::int32_t>(word & 0xFFFFFFFFu)),
                static_cast<std::uint32_t>(word >> 32)};
    }

    std::atomic<std::uint64_t> m_word;
};

} // namespace zelmor::link
