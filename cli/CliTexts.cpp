#include "cli/CliTexts.h"

#include <algorithm>
#include <cstdio>

namespace zelmor::cli {
namespace {

constexpr CliTexts kJapanese = {
    .language = Language::Japanese,
    .cannotConnect = "通信できませんでした",
    .printerSilent = "プリンタが応答しません",
    .printerCancelled = "プリンタが中止しました",
    .lineFailed = "回線が切れました",
    .interrupted = "中断しました",
    .sendFinished = "送信が終了しました",
    .sendError = "送信エラーがありました",
    .receiveFinished = "受信が終了しました",
    .receiveError = "受信エラーがありました",
    .cannotReceive = "受信要求ができませんでした",
    .noChange = "データ変更がありませんでした\n送信を終了します",
    .lineTooLong = "行が長すぎます",
    .cannotOpenFile = "ファイルが開けませんでした",
    .imageEmpty = "イメージが空です",
    .nothingSent = "何も送信しませんでした",
    .cannotSendRequest = "送信要求ができませんでした",
    .sendStopped = "送信が中断しました",
    .blockRefused = "プリンタが同じブロックを %s 回拒否しました",
    .sourceUnreadable = "入力ファイルが開けません（%s）",
    .checksumWrong = "入力ファイルのサム値が間違っています（%s）",
    .wrongFormat = "ファイルのフォーマット形式が違います",
    .addressRange = "アドレスが 0xFFFFFFFF を超えます",
    .overlappingData = "前のレコードのデータを消すレコードがあります",
    .outputUnavailable = "出力ファイルが開けません（%s）",
    .writeError = "書き込みエラーです（%s）",
    .converted = "変換が終了しました（%s レコード）",
    .rangeReversed = "開始アドレスが終了アドレスよりも大きいです",
    .checkFileUnreadable = "読込ファイルがオープンできませんでした",
    .sumFileUnavailable = "書込ファイルがオープンできませんでした",
    .storeAddressOutOfRange = "格納アドレスが範囲外です",
    .sumWritten = "サム値の書込みが終了しました",
    .checksumLabel = "チェックサム",
    .sumValueLabel = "サム値",
    .noPort = "ポートが指定されていません（-p で指定するか、画面で接続を設定してください）",
    .cannotWrite = "ファイルが書き込めません",
    .present = "使用可",
    .otherDevices = "その他のデバイス（[PortDevices] に書ける名前）:",
    .noOtherDevices = "その他のデバイスはありません",
};

constexpr CliTexts kEnglish = {
    .language = Language::English,
    .cannotConnect = "Can't Connect To Maintenance",
    .printerSilent = "printer silent",
    .printerCancelled = "printer cancelled",
    .lineFailed = "the line failed",
    .interrupted = "interrupted",
    .sendFinished = "Finish Send Data",
    .sendError = "Send Error",
    .receiveFinished = "Finish Receive Data",
    .receiveError = "Receive Error",
    .cannotReceive = "Can't Receive Request",
    .noChange = "Changed Data is Nothing, Finish Send Data",
    .lineTooLong = "a line too long",
    .cannotOpenFile = "Can't Open File",
    .imageEmpty = "the image is empty",
    .nothingSent = "nothing was sent",
    .cannotSendRequest = "Can't Send Request",
    .sendStopped = "Stop Send Data",
    .blockRefused = "the printer refused one block %s times",
    .sourceUnreadable = "Can't open the input file (%s)",
    .checksumWrong = "The input file's checksum is wrong (%s)",
    .wrongFormat = "The file is not in the format",
    .addressRange = "an address passes 0xFFFFFFFF",
    .overlappingData = "a record would erase data of an earlier one",
    .outputUnavailable = "Can't open the output file (%s)",
    .writeError = "Write error (%s)",
    .converted = "Conversion finished (%s records)",
    .rangeReversed = "The start address is above the end address",
    .checkFileUnreadable = "Can't open the file to check",
    .sumFileUnavailable = "Can't open the file to write",
    .storeAddressOutOfRange = "The sum value would pass address 0xFFFFFFFF",
    .sumWritten = "Sum value written",
    .checksumLabel = "checksum",
    .sumValueLabel = "sum value",
    .noPort = "no port chosen: give -p/--port, or choose one in the window",
    .cannotWrite = "Can't Write File",
    .present = "present",
    .otherDevices = "Other devices (names for [PortDevices]):",
    .noOtherDevices = "No other devices found",
};

} // namespace

const CliTexts& TextsFor(Language language) {
    return language == Language::Japanese ? kJapanese : kEnglish;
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
