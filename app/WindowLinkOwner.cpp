/*
 * Turns link reports into events posted to the window's thread, each stamped with the generation
 * read at posting time. Settings lines travel as a registered event type whose destructor
 * completes the delivery, so the worker is released whether or not the window handled the event.
 */
#include "app/WindowLinkOwner.h"

#include "link/LineDelivery.h"

#include <QCoreApplication>

namespace zelmor {

QEvent::Type SettingsLineEvent::EventType() {
    // Registered once, at the first call; every later call returns the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

SettingsLineEvent::~SettingsLineEvent() {
    // An event dropped unhandled (its window closed) must not keep the worker waiting.
    m_delivery->Complete();
}

void WindowLinkOwner::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    QCoreApplication::postEvent(m_window,
                                new LinkReportEvent(message, wParam, lParam, m_generation.load()));
}

void WindowLinkOwner::DeliverLine(std::shared_ptr<link::LineDelivery> delivery) {
    QCoreApplication::postEvent(m_window,
                                new SettingsLineEvent(std::move(delivery), m_generation.load()));
}

} // namespace zelmor
