/*
 * Each port call is passed straight to the link with its result, and IsSending holds only while
 * the link's state is Sending.
 */
#include "customize/LinkSettingsPort.h"

#include "link/Link.h"

namespace zelmor {

int CLinkSettingsPort::QueueFrame(const std::uint8_t* frame, std::size_t totalLength) {
    return m_link.QueueFrame(frame, totalLength);
}

int CLinkSettingsPort::StartReceive() {
    return m_link.StartReceive();
}

int CLinkSettingsPort::StopReceive() {
    return m_link.StopReceive();
}

bool CLinkSettingsPort::IsSending() const {
    return m_link.GetState() == link::LinkState::Sending;
}

} // namespace zelmor
