#include "cli/CliTexts.h"

#include <algorithm>
#include <cstdio>

namespace zelmor::cli {

const CliTexts& TextsFor(Language language) {
    return text::kCliTexts.In(language);
}

std::string Fill(std::string_view pattern, std::string_view value) {
    std::string text(pattern);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, its code point in `code`; 0 for a byte
// that starts none (a stray continuation, an overlong form, a surrogate, a cut sequence).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The length and the smallest code point of a sequence with this lead byte; the smallest
    // keeps overlong forms out.
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    }
    bool valid = length != 0 && at + length <= text.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? length : 0;
}

void AppendHexByte(std::string& text, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text += "\\x";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

} // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text, at, code);
        // C0 and C1 controls act on a terminal; a byte of no character is shown as its value.
        if (length == 0 || code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
                AppendHexByte(shown, static_cast<unsigned char>(text[at + i]));
            }
        } else {
            shown.append(text.substr(at, length));
        }
        at += std::max<std::size_t>(length, 1);
    }
    return shown;
}

std::string PrintableLine(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return Printable(text);
    }
    // Cut at a character's start, so that the cut never shows half a character as bytes.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return Printable(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    json.reserve(text.size() + 2);
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text, at, code);
        if (length == 0) {
            // JSON holds characters only: a byte of none is written as the text "\xNN", as
            // the messages show it.
            json += '\\';
            AppendHexByte(json, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        switch (code) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
                json += escaped;
            } else {
                json.append(text.substr(at, length));
            }
        }
        at += length;
    }
    return json + '"';
}

std::string OpenCauseText(const CliTexts& texts, const comm::OpenFailure& failure, bool parallel) {
    return comm::OpenFailureText(failure, parallel, texts.language);
}

} // namespace zelmor::cli
