#pragma once

#include "link/LinkOwner.h"
#include "platform/ui/UserMessage.h"

#include <QEvent>
#include <atomic>
#include <cstdint>
#include <memory>

namespace zelmor {

// A report of a link's worker, marked with the link it came from: a report that an earlier link
// posted before it was replaced must not be taken for one of the link that replaced it.
class LinkReportEvent : public ui::UserMessageEvent {
public:
    LinkReportEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                    std::uint32_t generation)
        : ui::UserMessageEvent(message, wParam, lParam), m_generation(generation) {}

    [[nodiscard]] std::uint32_t generation() const { return m_generation; }

private:
    std::uint32_t m_generation;
};

// A received settings line on its way to the window thread. The worker waits until the window
// completes the delivery (or the link stops), so the window handles the line as if it had been
// sent synchronously.
class SettingsLineEvent : public QEvent {
public:
    static QEvent::Type EventType();

    SettingsLineEvent(std::shared_ptr<link::LineDelivery> delivery, std::uint32_t generation)
        : QEvent(EventType()), m_delivery(std::move(delivery)), m_generation(generation) {}
    ~SettingsLineEvent() override;

    [[nodiscard]] link::LineDelivery& delivery() const { return *m_delivery; }
    [[nodiscard]] std::uint32_t generation() const { return m_generation; }

private:
    std::shared_ptr<link::LineDelivery> m_delivery;
    std::uint32_t m_generation;
};

// Turns the link's reports into events of `window`'s thread: posted user messages, and the
// settings line as a SettingsLineEvent, each marked with the generation of the link that sent
// it. The window stops its link before it goes, so the worker never reports to a window that no
// longer exists.
class WindowLinkOwner : public link::LinkOwner {
public:
    explicit WindowLinkOwner(QObject* window) : m_window(window) {}

    // The generation of the link that reports from now on. Set while no worker runs: the old
    // link is stopped before the next one is made.
    void SetGeneration(std::uint32_t generation) { m_generation.store(generation); }

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void DeliverLine(std::shared_ptr<link::LineDelivery> delivery) override;

private:
    QObject* m_window;
    std::atomic<std::uint32_t> m_generation{0};
};

} // namespace zelmor
