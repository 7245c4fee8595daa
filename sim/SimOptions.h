#pragma once

#include "platform/comm/LineFormat.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelmor::sim {

// What the virtual printer is told at start: where it keeps things and which faults it plays.
// Every fault is off by default, so a plain start behaves like a healthy printer.
// What a printer whose line settings differ from the host's gives back: a UART at the wrong
// speed or format reads nothing it can use, and the host reads the same of what it sends.
enum class MismatchAnswer {
    Nothing, // the printer never understands a request, so it sends nothing
    Noise,   // the host reads bytes, but none of them form a settings answer
};

struct SimOptions {
    // File holding the committed settings ("NNN,VVVVV" lines); empty: nothing survives a restart.
    std::string stateFile;
    // File that receives each completed firmware image; empty: the image stays in memory only.
    std::string firmwareOut;

    // Answer the first try of the n-th block of a transfer (counted from 1) with NAK.
    std::optional<std::uint32_t> nakBlock;
    // Answer the n-th block of a transfer with CAN CAN and drop the transfer.
    std::optional<std::uint32_t> cancelBlock;
    // Answer every try of every block with NAK, without ever cancelling: only the sender's own
    // limit ends such a transfer.
    bool nakAll = false;
    // Read and log everything, answer nothing.
    bool silent = false;
    // Send bytes that belong to no protocol before the first NAK, before each block's answer and
    // after each settings answer.
    bool stray = false;
    // Write every answer line in pieces, each piece a separate write a little later.
    bool fragment = false;
    // Answer a settings request with 300 bytes that never end a line.
    bool longLine = false;
    // Put a line with a foreign byte into every settings answer, after the line of setting 281:
    // it names setting 281 with another value, which a host must not take.
    bool garbageLine = false;
    // Close the line once this many bytes have been sent.
    std::optional<std::uint64_t> hangupAfter;
    // Pace both directions at this line speed in bits per second (10 bits a byte); 0: no pacing.
    std::uint32_t lineRateBps = 0;
    // The printer's own line settings. While the host's line differs, the printer understands
    // nothing it reads and its answers reach the host garbled (see mismatchAnswer); empty: any
    // line settings work, as before.
    std::optional<comm::LineFormat> serial;
    MismatchAnswer mismatchAnswer = MismatchAnswer::Nothing;
};

} // namespace zelmor::sim
