/*
 * Runs the ROM conversion and checksum commands. Each copies its parsed options into a request and
 * hands along the command's stop flag. Each turns the outcome's result into either a message with
 * exit status 0 or a failure or usage message through the command context. The checksum command
 * first calculates and prints. Only with a write path does it then store the calculated sum value
 * into a copy through a second request.
 */
#include "cli/RomCommands.h"

#include "platform/files/FileAccess.h"
#include "romtools/RomChecksum.h"
#include "romtools/RomConverter.h"

#include <cstdio>

namespace zelmor::cli {
namespace {

std::string Cause(int errorNumber) {
    // An error number of 0 yields an empty cause, so the message ends in ": " with nothing after
    // it.
    return errorNumber != 0 ? FileErrorText(errorNumber) : std::string();
}

// "0x%02x", "0x%04x" or "0x%08x" by the unit, as the page shows its values.
// ":12" after a file name, as compilers name a line; nothing when no line is known.
std::string AtLine(std::uint64_t line) {
    return line == 0 ? std::string() : ":" + std::to_string(line);
}

std::string UnitHex(std::uint32_t value, SumUnit unit) {
    char text[16];
    // Byte pads to 2 hex digits, Word to 4 and any other unit to 8; the value 0x1a as a Word gives
    // "0x001a". The 16-byte buffer holds the longest text: "0x", 8 digits and the terminator.
    const char* format = unit == SumUnit::Byte   ? "0x%02x"
                         : unit == SumUnit::Word ? "0x%04x"
                                                 : "0x%08x";
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

} // namespace

int RunRomConvert(const CommandContext& context, const ConvertOptions& options) {
    const CliTexts& texts = *context.texts;
    ConvertRequest request;
    request.sourcePath = options.source;
    request.outputPath = options.output;
    // The option's integer is cast straight to the enum; the converter's NoFormat result is what
    // becomes the --format usage message below.
    request.format = static_cast<RomFormat>(options.format);
    request.verifyChecksums = options.verify;
    request.newBase = options.base;
    // The converter receives the queue's stop flag, which Interrupt raises; this is how an
    // interrupted conversion comes back as Interrupted.
    request.stop = &context.reports->Stopped();
    RomConverter converter;
    const ConvertOutcome outcome = converter.Convert(request);
    switch (outcome.result) {
    case ConvertResult::Done:
        context.Tell(Fill(texts.converted, std::to_string(outcome.records)));
        return kExitOk;
    case ConvertResult::Interrupted:
        return context.Fail(texts.interrupted);
    case ConvertResult::NoFormat:
        return context.Usage("--format");
    case ConvertResult::SourceUnreadable:
        return context.Fail(Fill(texts.sourceUnreadable, options.source) + ": " +
                            Cause(outcome.errorNumber));
    case ConvertResult::ChecksumMismatch:
        return context.Fail(Fill(texts.checksumWrong, options.source + AtLine(outcome.line)));
    case ConvertResult::NotInFormat: {
        std::string message =
            std::string(texts.wrongFormat) + ": " + options.source + AtLine(outcome.line);
        // Only these two faults add a reason; any other fault leaves just the file and line.
        if (outcome.fault == FormatFault::AddressRange) {
            message += ": " + std::string(texts.addressRange);
        } else if (outcome.fault == FormatFault::OverlappingData) {
            message += ": " + std::string(texts.overlappingData);
        }
        return context.Fail(message);
    }
    case ConvertResult::OutputUnavailable:
        return context.Fail(Fill(texts.outputUnavailable, options.output) + ": " +
                            Cause(outcome.errorNumber));
    case ConvertResult::WriteFailed:
        return context.Fail(Fill(texts.writeError, Cause(outcome.errorNumber)) + ": " +
                            options.output);
    }
    // Reached only for a result value that none of the cases names.
    return kExitFailed;
}

int RunRomChecksum(const CommandContext& context, const ChecksumOptions& options) {
    const CliTexts& texts = *context.texts;
    const auto unit = static_cast<SumUnit>(options.unit);
    const auto order = static_cast<SumByteOrder>(options.order);
    // A target that CutToUnit alters does not fit the unit. It is shown with all 8 hex digits so
    // that its high part is visible.
    if (options.target != CutToUnit(options.target, unit)) {
        return context.Usage("--target " + UnitHex(options.target, SumUnit::Long) +
                             " is wider than the unit");
    }
    ChecksumRequest request;
    request.checkPath = options.file;
    request.start = options.start;
    request.end = options.end;
    request.unit = unit;
    request.order = order;
    request.target = options.target;
    request.stop = &context.reports->Stopped();
    const ChecksumOutcome calculated = CalculateChecksum(request);
    switch (calculated.result) {
    case ChecksumResult::Done:
        break;
    case ChecksumResult::RangeReversed:
        return context.Usage(texts.rangeReversed);
    case ChecksumResult::Interrupted:
        return context.Fail(texts.interrupted);
    // Any other result, CheckFileUnreadable among them, is reported as an unreadable check file
    // with its error cause.
    default:
        return context.Fail(std::string(texts.checkFileUnreadable) + ": " + options.file + ": " +
                            Cause(calculated.errorNumber));
    }
    *context.out << texts.checksumLabel << ' ' << UnitHex(calculated.checksum, unit) << '\n'
                 << texts.sumValueLabel << ' ' << UnitHex(calculated.sumValue, unit) << '\n';
    if (options.writePath.empty()) {
        return kExitOk;
    }
    WriteSumRequest write;
    write.checkPath = options.file;
    write.sumPath = options.writePath;
    write.storeAddress = options.at;
    // The value written is the sum value just calculated against the target, not the checksum.
    write.sumValue = calculated.sumValue;
    write.unit = unit;
    write.order = order;
    write.stop = &context.reports->Stopped();
    const ChecksumOutcome written = WriteSum(write);
    switch (written.result) {
    case ChecksumResult::Done:
        context.Tell(std::string(texts.sumWritten) + ": " + options.writePath);
        return kExitOk;
    case ChecksumResult::Interrupted:
        return context.Fail(texts.interrupted);
    case ChecksumResult::StoreAddressOutOfRange:
        return context.Usage(texts.storeAddressOutOfRange);
    case ChecksumResult::CheckFileUnreadable:
        return context.Fail(std::string(texts.checkFileUnreadable) + ": " + options.file + ": " +
                            Cause(written.errorNumber));
    case ChecksumResult::SumFileUnavailable:
        return context.Fail(std::string(texts.sumFileUnavailable) + ": " + options.writePath +
                            ": " + Cause(written.errorNumber));
    // Done is matched above. Every remaining result falls through to the write error after the
    // switch.
    default:
        break;
    }
    return context.Fail(Fill(texts.writeError, Cause(written.errorNumber)) + ": " +
                        options.writePath);
}

} // namespace zelmor::cli
