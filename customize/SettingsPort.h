#pragma once

#include <cstddef>
#include <cstdint>

namespace zelmor {

// What the settings exchange needs of the printer link. Every call is made on the thread that
// owns the link; results follow the link's codes (0 accepted, anything else refused).
class SettingsPort {
public:
    virtual ~SettingsPort() = default;

    // Queues one frame (a length byte and the line) for sending.
    [[nodiscard]] virtual int QueueFrame(const std::uint8_t* frame, std::size_t totalLength) = 0;
    // Writes the settings request and starts delivering the answer line by line.
    [[nodiscard]] virtual int StartReceive() = 0;
    // Ends the delivery of lines.
    virtual int StopReceive() = 0;
    // Whether queued lines are still going out; a report of an emptied queue follows them.
    [[nodiscard]] virtual bool IsSending() const = 0;
};

} // namespace zelmor
