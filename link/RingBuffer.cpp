/*
 * Keeps byte records in fixed slots of one flat array, with a length per slot and two indices
 * guarded by one mutex. Put copies into the write slot and advances it, Get copies from the read
 * slot and advances it, and DropNewest steps the write index back. One slot always stays empty so
 * that equal indices mean empty, so a queue of 4 slots holds 3 records.
 */
#include "link/RingBuffer.h"

#include <algorithm>

namespace zelmor::link {

// The slot count is raised to at least 2: with one slot, next would always equal the read index,
// and Put could never store anything.
CRingBuffer::CRingBuffer(std::size_t slotSize, std::size_t slotCount)
    : m_slotSize(slotSize), m_slotCount(std::max<std::size_t>(slotCount, 2)),
      m_storage(m_slotSize * m_slotCount), m_lengths(m_slotCount, 0) {}

bool CRingBuffer::Put(const std::uint8_t* record, std::size_t length) {
    std::lock_guard lock(m_lock);
    if (length == 0) {
        length = m_slotSize;
    }
    // With 4 slots and write index 3, next wraps to 0, and if the reader is still at 0 the queue
    // counts as full.
    const std::size_t next = (m_writeIndex + 1) % m_slotCount;
    if (next == m_readIndex || length > m_slotSize || record == nullptr) {
        return false;
    }
    std::copy_n(record, length,
                m_storage.begin() + static_cast<std::ptrdiff_t>(m_writeIndex * m_slotSize));
    m_lengths[m_writeIndex] = length;
    m_writeIndex = next;
    return true;
}

int CRingBuffer::Get(std::uint8_t* destination, std::size_t capacity) {
    std::lock_guard lock(m_lock);
    if (m_readIndex == m_writeIndex) {
        return 0;
    }
    const std::size_t length = m_lengths[m_readIndex];
    // A record too long for the caller stays at the read index, so a retry with a larger buffer
    // still gets it.
    if (length > capacity) {
        return -1;
    }
    std::copy_n(m_storage.begin() + static_cast<std::ptrdiff_t>(m_readIndex * m_slotSize), length,
                destination);
    m_readIndex = (m_readIndex + 1) % m_slotCount;
    return static_cast<int>(length);
}

bool CRingBuffer::DropNewest() {
    std::lock_guard lock(m_lock);
    if (m_readIndex == m_writeIndex) {
        return false;
    }
    // Adding the slot count before subtracting keeps the unsigned index from going below zero:
    // write index 0 with 4 slots steps back to 3.
    m_writeIndex = (m_writeIndex + m_slotCount - 1) % m_slotCount;
    return true;
}

bool CRingBuffer::HasData() const {
    std::lock_guard lock(m_lock);
    return m_readIndex != m_writeIndex;
}

void CRingBuffer::Clear() {
    std::lock_guard lock(m_lock);
    m_readIndex = 0;
    m_writeIndex = 0;
}

} // namespace zelmor::link
