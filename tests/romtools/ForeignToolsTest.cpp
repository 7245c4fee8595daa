// Images written by foreign tools (srec_cat, objcopy) convert into records that hold the image's
// byte at every address.
#include "romtools/RomConverter.h"
#include "tests/romtools/RecordFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace zelmor {
namespace {

using test::AppliedImage;
using test::ChildProcess;
using test::FileRecord;
using test::ReadFile;
using test::ReadRecords;
using test::TempDir;
using test::WriteFile;

// The tools are run from these fixed paths.
constexpr const char* kSrecCat = "/usr/bin/srec_cat";
constexpr const char* kObjcopy = "/usr/bin/objcopy";

// One contiguous block of image bytes that starts at address.
struct Segment {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// Disjoint segments in ascending order between `low` and `high`, with gaps of at least one byte.
std::vector<Segment> RandomImage(std::mt19937& random, std::uint32_t low, std::uint32_t high) {
    // Each image has 2 to 6 segments of 1 to 700 random bytes.
    std::uniform_int_distribution<int> count(2, 6), length(1, 700), byte(0, 255);
    const int segments = count(random);
    // The range is cut into equal slices, one per segment. With the S1 range and 6 segments, the
    // stride is 0xFFFF / 6 = 10922.
    const std::uint32_t stride = (high - low) / static_cast<std::uint32_t>(segments);
    std::vector<Segment> image;
    for (int i = 0; i < segments; ++i) {
        Segment segment;
        segment.bytes.resize(static_cast<std::size_t>(length(random)));
        for (std::uint8_t& b : segment.bytes) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        // The start is chosen inside the slice so that at least one byte is free before the next
        // slice. A 700-byte segment in a 10922-byte slice can start up to 10221 bytes in.
        const std::uint32_t room = stride - static_cast<std::uint32_t>(segment.bytes.size()) - 1;
        segment.address = low + stride * static_cast<std::uint32_t>(i) +
                          std::uniform_int_distribution<std::uint32_t>(0, room)(random);
        image.push_back(std::move(segment));
    }
    return image;
}

bool RunTool(const std::string& program, const std::vector<std::string>& arguments) {
    ChildProcess child(program, arguments, -1, -1, -1);
    if (!child.Started()) {
        return false;
    }
    // A tool that cannot start, outlives 60 seconds or does not exit with status 0 counts as a
    // failure.
    const std::optional<int> status = child.WaitFor(std::chrono::seconds(60));
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// One way of producing a text image. Segments are drawn between low and high, and format tells the
// converter how to read the text.
struct Tool {
    const char* name;
    RomFormat format;
    std::uint32_t low, high;
    // Writes the image as text to `out`; segments are in files seg0.bin, seg1.bin, …
    std::function<bool(const TempDir&, const std::vector<Segment>&, const std::string& out,
                       int lineBytes)>
        write;
    const char* mustContain; // the kind of record the case is about
};

// Each segment is given to srec_cat as its seg<i>.bin file read as raw binary, placed at the
// segment's address through -offset.
std::vector<std::string> SegmentArguments(const TempDir& dir, const std::vector<Segment>& image) {
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < image.size(); ++i) {
        std::ostringstream offset;
        offset << "0x" << std::hex << image[i].address;
        arguments.insert(arguments.end(), {dir.file("seg" + std::to_string(i) + ".bin"), "-binary",
                                           "-offset", offset.str()});
    }
    return arguments;
}

// The input files come first, then the output path, the format options and the number of data
// bytes per line.
bool SrecCat(const TempDir& dir, const std::vector<Segment>& image, const std::string& out,
             const std::vector<std::string>& format, int lineBytes) {
    std::vector<std::string> arguments = SegmentArguments(dir, image);
    arguments.push_back("-o");
    arguments.push_back(out);
    arguments.insert(arguments.end(), format.begin(), format.end());
    arguments.insert(arguments.end(), {"-Output_Block_Size", std::to_string(lineBytes)});
    return RunTool(kSrecCat, arguments);
}

// objcopy writes one segment per call; the pieces are joined with only the last end record kept.
bool Objcopy(const TempDir& dir, const std::vector<Segment>& image, const std::string& out,
             const std::string& target, const std::vector<std::string>& extra) {
    std::string joined;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Every call writes to the same piece file, which is read back before the next call
        // overwrites it.
        const std::string piece = dir.file("piece.txt");
        std::ostringstream offset;
        offset << "0x" << std::hex << image[i].address;
        std::vector<std::string> arguments = {
            "-I", "binary", "-O", target, "--change-addresses", offset.str()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(dir.file("seg" + std::to_string(i) + ".bin"));
        arguments.push_back(piece);
        if (!RunTool(kObjcopy, arguments)) {
            return false;
        }
        std::istringstream lines(ReadFile(piece));
        std::string line;
        while (std::getline(lines, line)) {
            // Intel HEX type-01 lines and S7/S8/S9 lines are end records. Only the last piece
            // keeps its end record, so the joined text has exactly one, at the end.
            const bool end = line.rfind(":00000001", 0) == 0 || line.rfind("S7", 0) == 0 ||
                             line.rfind("S8", 0) == 0 || line.rfind("S9", 0) == 0;
            if (!end || i + 1 == image.size()) {
                joined += line + "\n";
            }
        }
    }
    WriteFile(out, joined);
    return true;
}

// Each range sets the address width the tool must use: S1 stays within 16 bits, S2 starts at
// 0x10000 and S3 starts at 0x01000000. The objcopy cases do not pass the line size on.
const Tool kTools[] = {
    {"srec_cat S1", RomFormat::SRecord, 0x0000, 0xFFFF,
     [](const TempDir& d, const std::vector<Segment>& s, const std::string& o, int n) {
         return SrecCat(d, s, o, {"-motorola", "-address-length=2"}, n);
     },
     "\nS1"},
    {"srec_cat S2", RomFormat::SRecord, 0x10000, 0xFFFFFF,
     [](const TempDir& d, const std::vector<Segment>& s, const std::string& o, int n) {
         return SrecCat(d, s, o, {"-motorola", "-address-length=3"}, n);
     },
     "\nS2"},
    {"srec_cat S3", RomFormat::SRecord, 0x01000000, 0xFFFFF000,
     [](const TempDir& d, const std::vector<Segment>& s, const std::string& o, int n) {
         return SrecCat(d, s, o, {"-motorola", "-address-length=4"}, n);
     },
     "\nS3"},
    {"srec_cat Intel HEX, linear", RomFormat::IntelHex, 0x00000000, 0x00400000,
     [](const TempDir& d, const std::vector<Segment>& s, const std::string& o, int n) {
         return SrecCat(d, s, o, {"-intel"}, n);
     },
     ":02000004"},
    {"objcopy Intel HEX, segment", RomFormat::IntelHex, 0x00000000, 0x000F0000,
     [](const TempDir& d, const std::vector<Segment>& s, const std::string& o, int) {
         return Objcopy(d, s, o, "ihex", {});
     },
     ":02000002"},
    {"objcopy S3", RomFormat::SRecord, 0x00000000, 0x7FFFFFFF,
     [](const TempDir& d, const std::vector<Segment>& s, const std::string& o, int) {
         return Objcopy(d, s, o, "srec", {"--srec-forceS3"});
     },
     "\nS3"},
};

// The records, applied in file order, hold the image's byte at every address of the image and
// 0xFF at every other address they cover; each segment gives one record per 124 bytes.
void ExpectRecordsHoldTheImage(const std::string& output, const std::vector<Segment>& image,
                               const std::string& name) {
    const std::vector<FileRecord> records = ReadRecords(output);
    // Keys are 64-bit, so segment.address + i cannot wrap.
    std::map<std::uint64_t, std::uint8_t> expected;
    std::size_t runs = 0;
    for (const Segment& segment : image) {
        for (std::size_t i = 0; i < segment.bytes.size(); ++i) {
            expected[std::uint64_t{segment.address} + i] = segment.bytes[i];
        }
        // Segments are at least one byte apart, so each is its own run of ceil(size / 124)
        // records: 700 bytes give 6 records, five full and one with 80 bytes.
        runs += (segment.bytes.size() + 123) / 124;
    }
    EXPECT_EQ(records.size(), runs) << name;
    EXPECT_EQ(ReadFile(output).size(), records.size() * 128) << name;
    const auto applied = AppliedImage(records);
    std::size_t mismatches = 0;
    // Every byte the records cover must be the image's byte, or 0xFF where the image has none.
    for (const auto& [address, byte] : applied) {
        const auto it = expected.find(address);
        const std::uint8_t want = it == expected.end() ? 0xFF : it->second;
        mismatches += byte != want ? 1 : 0;
    }
    // Every image byte must be covered by some record.
    for (const auto& [address, byte] : expected) {
        mismatches += applied.count(address) == 0 ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u) << name;
    // A record never starts in fill or in a gap between segments.
    for (const FileRecord& record : records) {
        EXPECT_EQ(expected.count(record.address), 1u) << name << ": a record starts on a data byte";
    }
}

TEST(ForeignTools, RandomImagesConvertByteForByte) {
    // A fixed seed gives the same images on every run, so a failure can be repeated.
    std::mt19937 random(20261216);
    const int lineSizes[] = {16, 32, 61, 124, 200};
    for (const Tool& tool : kTools) {
        for (int round = 0; round < 4; ++round) {
            TempDir dir;
            const std::vector<Segment> image = RandomImage(random, tool.low, tool.high);
            for (std::size_t i = 0; i < image.size(); ++i) {
                WriteFile(dir.file("seg" + std::to_string(i) + ".bin"),
                          std::string(image[i].bytes.begin(), image[i].bytes.end()));
            }
            const std::string text = dir.file("image.txt");
            // The line size changes with the round, so records are split differently from the
            // 124-byte output runs.
            const int lineBytes = lineSizes[round % 5];
            ASSERT_TRUE(tool.write(dir, image, text, lineBytes)) << tool.name;
            std::string lines(1, '\n'); // so that the first line starts after a line end too
            lines += ReadFile(text);
            ASSERT_NE(lines.find(tool.mustContain), std::string::npos) << tool.name;
            const std::string output = dir.file("image.bin");
            RomConverter converter;
            const ConvertOutcome outcome =
                converter.Convert({text, output, tool.format, true, std::nullopt});
            ASSERT_EQ(outcome.result, ConvertResult::Done) << tool.name;
            ExpectRecordsHoldTheImage(output, image,
                                      std::string(tool.name) + " round " + std::to_string(round));
        }
    }
}

// A damaged checksum, as srec_cat would never write one, is refused with the test on and
// converted with it off.
TEST(ForeignTools, DamagedChecksum) {
    // A different fixed seed from the round-trip test, so different images are damaged.
    std::mt19937 random(7);
    for (const Tool& tool : kTools) {
        TempDir dir;
        const std::vector<Segment> image = RandomImage(random, tool.low, tool.high);
        for (std::size_t i = 0; i < image.size(); ++i) {
            WriteFile(dir.file("seg" + std::to_string(i) + ".bin"),
                      std::string(image[i].bytes.begin(), image[i].bytes.end()));
        }
        const std::string text = dir.file("image.txt");
        ASSERT_TRUE(tool.write(dir, image, text, 32)) << tool.name;
        // The checksum of the first data line is changed by one.
        std::string content = ReadFile(text);
        std::size_t line = 0;
        for (;;) {
            const std::size_t end = content.find('\n', line);
            ASSERT_NE(end, std::string::npos) << tool.name;
            const std::string_view text_line(content.data() + line, end - line);
            // For S-records a data line begins with S1, S2 or S3. In Intel HEX, characters 7 and 8
            // follow the colon, count and address and hold the record type, where 00 means data.
            const bool data = tool.format == RomFormat::SRecord ? (text_line.substr(0, 2) == "S1" ||
                                                                   text_line.substr(0, 2) == "S2" ||
                                                                   text_line.substr(0, 2) == "S3")
                                                                : text_line.substr(7, 2) == "00";
            if (data) {
                // The last checksum digit comes just before the line end, one character earlier
                // when the line ends in "\r\n".
                const std::size_t last = end - 1 - (content[end - 1] == '\r' ? 1 : 0);
                // Swapping '0' and '1' always changes the digit, so the checksum can no longer
                // match.
                content[last] = content[last] == '0' ? '1' : '0';
                break;
            }
            line = end + 1;
        }
        WriteFile(text, content);
        const std::string output = dir.file("image.bin");
        RomConverter converter;
        EXPECT_EQ(converter.Convert({text, output, tool.format, true, std::nullopt}).result,
                  ConvertResult::ChecksumMismatch)
            << tool.name;
        // A refused conversion leaves no output file behind.
        EXPECT_FALSE(std::filesystem::exists(output)) << tool.name;
        ASSERT_EQ(converter.Convert({text, output, tool.format, false, std::nullopt}).result,
                  ConvertResult::Done)
            << tool.name;
        // Only the checksum was changed, so the data must still convert byte for byte.
        ExpectRecordsHoldTheImage(output, image, tool.name);
    }
}

} // namespace
} // namespace zelmor
