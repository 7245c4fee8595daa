#pragma once

// A firmware load over an image in memory, with the link played by the test.

#include "firmware/FirmwareTransfer.h"
#include "tests/firmware/PlayedLink.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace zelmor::firmware::test {

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

inline std::string PaddedToBlocks(const std::string& image) {
    std::string padded = image;
    padded.resize(image.empty() ? 128 : (image.size() + 127) / 128 * 128, '\xAA');
    return padded;
}

// An image in memory whose reads can be made to fail.
class MemoryImage final : public FirmwareImage {
public:
    MemoryImage(std::string bytes, std::optional<std::size_t> failAt = std::nullopt)
        : m_bytes(std::move(bytes)), m_failAt(failAt) {}
    [[nodiscard]] std::uint32_t Length() const override {
        return static_cast<std::uint32_t>(m_bytes.size());
    }
    [[nodiscard]] const std::string& FullPath() const override { return m_path; }
    [[nodiscard]] std::ptrdiff_t Read(std::span<std::uint8_t> into) override {
        if (m_failAt && m_offset >= *m_failAt) {
            return -1;
        }
        std::size_t count = std::min(into.size(), m_bytes.size() - m_offset);
        if (m_failAt) {
            count = std::min(count, *m_failAt - m_offset);
        }
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_offset), count, into.begin());
        m_offset += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string m_bytes;
    std::optional<std::size_t> m_failAt;
    std::size_t m_offset = 0;
    std::string m_path = "/images/memory.bin";
};

// A transfer over a memory image, with the link played by the test.
struct Load {
    explicit Load(std::string image, std::optional<std::size_t> failAt = std::nullopt)
        : transfer([image = std::move(image), failAt](const std::string&) {
              return std::make_unique<MemoryImage>(image, failAt);
          }) {}

    void Start() { link.Do(transfer.Start("memory.bin")); }
    void Sent() { link.Do(transfer.BlockSent()); }
    // A reply that the link did not answer.
    void Reply(std::uint8_t byte) {
        link.offered.reset();
        link.Do(transfer.Reply(byte));
    }
    // Start command out, first NAK in: block 1 is written.
    void ToFirstBlock() {
        Start();
        Sent();
        Reply(0x15);
        Sent();
    }

    FirmwareTransfer transfer;
    PlayedLink link{transfer};
};

} // namespace zelmor::firmware::test
