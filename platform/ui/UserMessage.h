#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>

namespace zelmor::ui {

// A numbered message with two parameters, posted to a window's event queue: how the link's
// worker and the pages reach the main window.
class UserMessageEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    UserMessageEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

    [[nodiscard]] unsigned message() const { return m_message; }
    [[nodiscard]] std::uintptr_t wParam() const { return m_wParam; }
    [[nodiscard]] std::intptr_t lParam() const { return m_lParam; }

private:
    unsigned m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

// Queues the message for `target`; returns at once, from any thread.
inline void PostUserMessage(QObject* target, unsigned message, std::uintptr_t wParam = 0,
                            std::intptr_t lParam = 0) {
    QCoreApplication::postEvent(target, new UserMessageEvent(message, wParam, lParam));
}

} // namespace zelmor::ui
