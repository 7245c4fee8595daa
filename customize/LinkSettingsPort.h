/*
 * The port holds only a reference to the link it is built on, so that link must outlive it; every
 * call goes to the link.
 */
#pragma once

#include "customize/SettingsPort.h"

namespace zelmor {

namespace link {
class CLink;
}

// The settings exchange over a printer link.
class CLinkSettingsPort final : public SettingsPort {
public:
    explicit CLinkSettingsPort(link::CLink& link) : m_link(link) {}

    [[nodiscard]] int QueueFrame(const std::uint8_t* frame, std::size_t totalLength) override;
    [[nodiscard]] int StartReceive() override;
    int StopReceive() override;
    [[nodiscard]] bool IsSending() const override;

private:
    link::CLink& m_link;
};

} // namespace zelmor
