#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zelmor::link {

// User-message numbers exchanged with the main window: the worker's reports and the pages'
// requests. The numbers are those of the printer tool's message table and must not change.
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_FW_START = WM_USER + 20;
inline constexpr unsigned WM_FW_REPLY = WM_USER + 21;
inline constexpr unsigned WM_FW_BLOCK_SENT = WM_USER + 22;
inline constexpr unsigned WM_FW_STOP = WM_USER + 23;
inline constexpr unsigned WM_FW_LINK_ERROR = WM_USER + 24;
inline constexpr unsigned WM_SETTINGS_SEND = WM_USER + 40;
inline constexpr unsigned WM_SEND_COMPLETE = WM_USER + 41;
inline constexpr unsigned WM_SEND_FAILED = WM_USER + 42;
inline constexpr unsigned WM_SETTINGS_WRITE = WM_USER + 45;
inline constexpr unsigned WM_SETTINGS_RECEIVE = WM_USER + 50;
inline constexpr unsigned WM_SETTINGS_LINE = WM_USER + 51;
inline constexpr unsigned WM_RECEIVE_FAILED = WM_USER + 52;

// lParam of WM_FW_REPLY: the link writes the answer handed over with CLink::AnswerNextReply (the
// next frame on ACK, the last one again on NAK) and listens for the reply to it; a failed write
// follows as WM_FW_LINK_ERROR. 0: nothing is written; the owner decides.
inline constexpr std::intptr_t kFwReplyAnswered = 1;

// wParam of WM_RECEIVE_FAILED.
inline constexpr std::uintptr_t kReceiveNoAnswer = 0;    // request not written, or 1 s silence
inline constexpr std::uintptr_t kReceiveReadFailed = 1;  // the port failed while reading
inline constexpr std::uintptr_t kReceiveLineTooLong = 2; // 256 bytes without LF

// What a failed reception tells the user, from WM_RECEIVE_FAILED's wParam: a printer that said
// nothing may answer the next request, while a failed port stays failed until it is opened again.
enum class ReceiveFailure { PrinterSilent, LineFailed, LineTooLong };

[[nodiscard]] constexpr ReceiveFailure ReceiveFailureOf(std::uintptr_t wParam) {
    switch (wParam) {
    case kReceiveNoAnswer:
        return ReceiveFailure::PrinterSilent;
    case kReceiveLineTooLong:
        return ReceiveFailure::LineTooLong;
    default:
        return ReceiveFailure::LineFailed;
    }
}

enum class MessageDelivery { Post, SendSynchronous };
enum class MessageSource { Worker, Page };

struct UserMessage {
    unsigned number;
    std::string_view name;
    MessageSource source;
    MessageDelivery delivery;
};

inline constexpr std::array<UserMessage, 12> kUserMessages{{
    {WM_FW_START, "WM_FW_START", MessageSource::Page, MessageDelivery::Post},
    {WM_FW_REPLY, "WM_FW_REPLY", MessageSource::Worker, MessageDelivery::Post},
    {WM_FW_BLOCK_SENT, "WM_FW_BLOCK_SENT", MessageSource::Worker, MessageDelivery::Post},
    {WM_FW_STOP, "WM_FW_STOP", MessageSource::Page, MessageDelivery::Post},
    {WM_FW_LINK_ERROR, "WM_FW_LINK_ERROR", MessageSource::Worker, MessageDelivery::Post},
    {WM_SETTINGS_SEND, "WM_SETTINGS_SEND", MessageSource::Page, MessageDelivery::Post},
    {WM_SEND_COMPLETE, "WM_SEND_COMPLETE", MessageSource::Worker, MessageDelivery::Post},
    {WM_SEND_FAILED, "WM_SEND_FAILED", MessageSource::Worker, MessageDelivery::Post},
    {WM_SETTINGS_WRITE, "WM_SETTINGS_WRITE", MessageSource::Page, MessageDelivery::Post},
    {WM_SETTINGS_RECEIVE, "WM_SETTINGS_RECEIVE", MessageSource::Page, MessageDelivery::Post},
    {WM_SETTINGS_LINE, "WM_SETTINGS_LINE", MessageSource::Worker, MessageDelivery::SendSynchronous},
    {WM_RECEIVE_FAILED, "WM_RECEIVE_FAILED", MessageSource::Worker, MessageDelivery::Post},
}};

// The message's name, or an empty view for a number outside the table.
[[nodiscard]] constexpr std::string_view UserMessageName(unsigned number) {
    for (const UserMessage& message : kUserMessages) {
        if (message.number == number) {
            return message.name;
        }
    }
    return {};
}

} // namespace zelmor::link
