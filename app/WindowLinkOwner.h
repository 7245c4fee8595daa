#pragma once

#include "link/LinkOwner.h"

#include <QEvent>
#include <memory>

namespace zelmor {

// A received settings line on its way to the window thread. The worker waits until the window
// completes the delivery (or the link stops), so the window handles the line as if it had been
// sent synchronously.
class SettingsLineEvent : public QEvent {
public:
    static QEvent::Type EventType();

    explicit SettingsLineEvent(std::shared_ptr<link::LineDelivery> delivery)
        : QEvent(EventType()), m_delivery(std::move(delivery)) {}
    ~SettingsLineEvent() override;

    [[nodiscard]] link::LineDelivery& delivery() const { return *m_delivery; }

private:
    std::shared_ptr<link::LineDelivery> m_delivery;
};

// Turns the link's reports into events of `window`'s thread: posted user messages, and the
// settings line as a SettingsLineEvent. The window stops its link before it goes, so the worker
// never reports to a window that no longer exists.
class WindowLinkOwner : public link::LinkOwner {
public:
    explicit WindowLinkOwner(QObject* window) : m_window(window) {}

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void DeliverLine(std::shared_ptr<link::LineDelivery> delivery) override;

private:
    QObject* m_window;
};

} // namespace zelmor
