#pragma once

#include "platform/comm/OpenFailure.h"
#include "platform/profile/Language.h"

#include <string>
#include <string_view>

namespace zelmor::cli {

// The command-line tool's texts in one language. Where the window has a text for the same
// outcome, the tool uses the window's; the causes name what the window only keeps for its
// trace.
struct CliTexts {
    Language language;             // for the texts shared with the window
    const char* cannotConnect;     // the window's connection failure
    const char* printerSilent;     // cause: no answer in time
    const char* printerCancelled;  // cause: the printer ended the transfer
    const char* lineFailed;        // cause: the device failed while in use
    const char* interrupted;       // the user pressed Ctrl-C
    const char* sendFinished;      // the window's end of a send
    const char* sendError;         // the window's failed send
    const char* receiveFinished;   // the window's end of a reception
    const char* receiveError;      // the window's failed reception
    const char* cannotReceive;     // the window's refused reception request
    const char* noChange;          // the window's "nothing to send"
    const char* lineTooLong;       // cause: 256 bytes without a line end
    const char* cannotOpenFile;    // the window's text for a file that cannot be opened
    const char* imageEmpty;        // a firmware image without a byte
    const char* nothingSent;       // settings file refused: nothing was sent
    const char* cannotSendRequest; // the window's refused send request
    const char* sendStopped;       // the window's ended firmware load
    const char* blockRefused;      // cause: %s is how often the printer refused one block
    // ROM tools: the conversion and checksum pages' texts ("%s" is the path or the cause).
    const char* sourceUnreadable;
    const char* checksumWrong;
    const char* wrongFormat;
    const char* addressRange;    // detail of wrongFormat: a byte beyond 0xFFFFFFFF
    const char* overlappingData; // detail of wrongFormat: a record would erase earlier data
    const char* outputUnavailable;
    const char* writeError;
    const char* converted; // %s: the count of records
    const char* rangeReversed;
    const char* checkFileUnreadable;
    const char* sumFileUnavailable;
    const char* storeAddressOutOfRange;
    const char* sumWritten;
    const char* checksumLabel;
    const char* sumValueLabel;
    const char* noPort;         // no -p and no port in the settings file
    const char* cannotWrite;    // an output file cannot be written
    const char* present;        // ports: the device opens
    const char* otherDevices;   // ports: heading of the devices no name maps to
    const char* noOtherDevices; // ports: none found
};

[[nodiscard]] const CliTexts& TextsFor(Language language);

// `pattern` with its "%s" replaced by `value`.
[[nodiscard]] std::string Fill(std::string_view pattern, std::string_view value);

// `text` safe to show on a terminal: control characters (C0, DEL, C1) and bytes that are no
// valid UTF-8 appear as \xNN, so that text from files, settings, paths and device names can
// neither move the cursor nor ring the bell. Valid UTF-8 text, Japanese included, stays.
[[nodiscard]] std::string Printable(std::string_view text);

// The same, for a line echoed from a file: cut after `limit` bytes with its length told, so that
// a megabyte of garbage on one line does not flood the screen.
[[nodiscard]] std::string PrintableLine(std::string_view text, std::size_t limit = 200);

// `text` as a JSON string, quotes included, for every JSON the tool writes: always valid UTF-8
// (a byte of no character becomes the text \xNN, as messages show it), controls as \u escapes.
[[nodiscard]] std::string JsonString(std::string_view text);

// The cause of a failed open in words, as the window's detail text has it: "no such device",
// "permission denied (join group dialout)" and so on.
[[nodiscard]] std::string OpenCauseText(const CliTexts& texts, const comm::OpenFailure& failure,
                                        bool parallel = false);

} // namespace zelmor::cli
