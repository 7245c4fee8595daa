/*
 * Turns bytes into a quoted, escaped string for log lines. The string_view overload reads its
 * characters as unsigned bytes and reuses the same loop, so the bytes A, CR, 0x1B become
 * "A\r\x1b", quotes included.
 */
#include "sim/Readable.h"

#include <cstdio>

namespace zelmor::sim {

std::string ReadableBytes(std::span<const std::uint8_t> bytes) {
    std::string text = "\"";
    for (const std::uint8_t byte : bytes) {
        switch (byte) {
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            // Only 0x20 to 0x7E pass unchanged. DEL, the other control bytes and every byte above
            // 0x7F take the \xNN form.
            if (byte >= 0x20 && byte < 0x7F) {
                text += static_cast<char>(byte);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                text += hex;
            }
        }
    }
    text += '"';
    return text;
}

std::string ReadableBytes(std::string_view bytes) {
    return ReadableBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace zelmor::sim
