#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zelmor::link {

// A LinkFrame is the unit queued on the link: a length byte n (0..255) followed by n bytes for
// the printer. Callers pass it as a pointer and its total length n + 1.
inline constexpr std::size_t kLinkFrameMaxTotal = 256;

// The frame carrying `payload`; empty when the payload is longer than 255 bytes.
[[nodiscard]] inline std::vector<std::uint8_t>
MakeLinkFrame(std::span<const std::uint8_t> payload) {
    if (payload.size() >= kLinkFrameMaxTotal) {
        return {};
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + 1);
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

[[nodiscard]] inline std::vector<std::uint8_t> MakeLinkFrame(std::string_view text) {
    return MakeLinkFrame(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Whether `total` bytes at `frame` form one well-formed frame: at least the length byte, at
// most kLinkFrameMaxTotal bytes, and no length byte promising more bytes than were handed over.
[[nodiscard]] inline bool IsWellFormedFrame(const std::uint8_t* frame, std::size_t total) {
    return frame != nullptr && total >= 1 && total <= kLinkFrameMaxTotal &&
           static_cast<std::size_t>(frame[0]) + 1 <= total;
}

} // namespace zelmor::link
