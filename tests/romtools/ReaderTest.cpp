/*
 * Exercises the S-record, Intel HEX and binary readers by writing image text to temporary files,
 * opening a reader on each and draining it through ReadChunk into a list of (start, bytes) runs
 * that is compared with the expected list. Open's codes are checked as they appear here: 0 opened,
 * -1 for a missing file or a reader already open, -2 for a failed checksum when verification is
 * asked for, and -3 for a malformed line, with badLine() naming it. A reader is closed before it
 * is opened again. The last two tests cover PlaceRun, which maps a run to a 32-bit address or
 * refuses it, and RomRecord's big-endian encoding.
 */
#include "romtools/BinaryReader.h"
#include "romtools/IntelHexReader.h"
#include "romtools/RomRecord.h"
#include "romtools/SRecordReader.h"
#include "tests/romtools/ImageText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::Counting;
using test::HexLine;
using test::Lines;
using test::S1;
using test::S2;
using test::S3;
using test::TempDir;
using test::WriteFile;

// One run as ReadChunk reported it; the defaulted equality lets whole vectors of runs be compared
// in a single EXPECT_EQ.
struct Delivered {
    std::uint64_t start;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Delivered&) const = default;
};

// Printed by gtest when a comparison fails: the start in hex and only the byte count, not the
// bytes.
std::ostream& operator<<(std::ostream& out, const Delivered& run) {
    return out << "run at 0x" << std::hex << run.start << std::dec << " of " << run.bytes.size();
}

// Every run the reader delivers with capacity 124, as the conversion asks for them.
template <class Reader>
std::vector<Delivered> Runs(Reader& reader) {
    // The guard turns a reader that never reports 0 into a test failure instead of an endless
    // loop.
    std::vector<Delivered> runs;
    for (int guard = 0; guard < 100000; ++guard) {
        // A fresh buffer for each call, filled with 0xEE; only the first n bytes the reader claims
        // are kept after the resize.
        std::vector<std::uint8_t> buffer(RomRecord::kDataSize, 0xEE);
        std::uint64_t start = 0;
        const int n = reader.ReadChunk(buffer.data(), RomRecord::kDataSize, &start);
        // A negative count is recorded as a failure by EXPECT_EQ, but the runs gathered so far are
        // still returned for comparison.
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            return runs;
        }
        buffer.resize(static_cast<std::size_t>(n));
        runs.push_back({start, buffer});
    }
    ADD_FAILURE() << "the reader never ended";
    return runs;
}

// Lets byte lists be written as int literals without a cast on each value.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

// Source writes each text to a new numbered file (image1, image2, ...), so a path is never
// rewritten while an earlier case's reader may still hold it.
struct ReaderFixture : ::testing::Test {
    std::string Source(const std::string& text) {
        const std::string path = dir.file("image" + std::to_string(++files));
        WriteFile(path, text);
        return path;
    }
    TempDir dir;
    int files = 0;
};

using SRecordReader = ReaderFixture;
using IntelHexReader = ReaderFixture;
using BinaryReader = ReaderFixture;

// A header line, one S1 record of four bytes at 0 and an S9 end; only the S1 data becomes a run.
// Close gives 1 when it closed an open file and 0 when nothing was open.
TEST_F(SRecordReader, ThreeLineFileGivesOneRun) {
    CSRecordReader reader;
    ASSERT_EQ(reader.Open(Source("S00600004844521B\nS1070000AABBCCDDEA\nS9030000FC\n"), true), 0);
    EXPECT_EQ(reader.lowestAddress(), 0u);
    EXPECT_EQ(Runs(reader), (std::vector<Delivered>{{0, Bytes({0xAA, 0xBB, 0xCC, 0xDD})}}));
    EXPECT_EQ(reader.Close(), 1);
    EXPECT_EQ(reader.Close(), 0);
}

TEST_F(SRecordReader, RunsAreSplitAtGapsAndAtTheCapacity) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<Delivered> runs;
    };
    const std::vector<std::uint8_t> long200 = Counting(200);
    // Worked splits: records ending at 0x10 and starting at 0x20 stay apart; 16+16+8 consecutive
    // bytes join into 40 at 0; the 200-byte S2 record at 0x1000 gives 124 bytes, then 76 at
    // 0x1000+124 = 0x107C; 62+62 bytes fill the buffer exactly, and the record at 0x100 is not
    // adjacent, so it starts a new run; the S0, S5 and S7 lines are skipped and 0x80000003 joins
    // 0x80000000's three bytes.
    const Case cases[] = {
        {"two records with a gap",
         {S1(0x0000, Counting(16)), S1(0x0020, Counting(16, 0x40))},
         {{0x0000, Counting(16)}, {0x0020, Counting(16, 0x40)}}},
        {"consecutive lines join",
         {S1(0x0000, Counting(16)), S1(0x0010, Counting(16, 16)), S1(0x0020, Counting(8, 32))},
         {{0x0000, Counting(40)}}},
        {"a 200-byte line is split in its middle",
         {S2(0x1000, long200)},
         {{0x1000, {long200.begin(), long200.begin() + 124}},
          {0x107C, {long200.begin() + 124, long200.end()}}}},
        {"a run ending with a full buffer at a line's end",
         {S1(0x0000, Counting(62)), S1(0x003E, Counting(62, 62)), S1(0x0100, Counting(4))},
         {{0x0000, Counting(124)}, {0x0100, Counting(4)}}},
        {"S3 addresses and skipped types",
         {"S00600004844521B", S3(0x80000000, Counting(3)), "S5030001FB",
          S3(0x80000003, Counting(2, 3)), "S70500000000FA"},
         {{0x80000000, Counting(5)}}},
    };
    // A fresh reader per case, so no state from an earlier case can change a later one's runs.
    for (const Case& c : cases) {
        CSRecordReader reader;
        ASSERT_EQ(reader.Open(Source(Lines(c.lines)), true), 0) << c.name;
        EXPECT_EQ(Runs(reader), c.runs) << c.name;
        reader.Close();
    }
}

TEST_F(SRecordReader, OpenCodes) {
    CSRecordReader reader;
    // A missing file gives -1 and leaves the reader closed, so it can be opened again without a
    // Close.
    EXPECT_EQ(reader.Open(dir.file("missing.mot"), false), -1);
    EXPECT_FALSE(reader.isOpen());
    const std::string good = Source(Lines({S1(0x10, Counting(4))}));
    ASSERT_EQ(reader.Open(good, false), 0);
    EXPECT_EQ(reader.Open(good, false), -1) << "a reader that is open cannot open again";
    reader.Close();

    // A damaged checksum fails the test only when it is asked for.
    const std::string damaged = Source("S1070000AABBCCDDEB\n");
    // The checksum is one more than in the valid line of the three-line test, so only the
    // verifying Open refuses it, with -2.
    EXPECT_EQ(reader.Open(damaged, true), -2);
    reader.Close();
    EXPECT_EQ(reader.Open(damaged, false), 0);
    reader.Close();

    // A last line followed by an empty line is not in the format, with or without the test.
    const std::string trailing = Source("S1070000AABBCCDDEA\n\n");
    EXPECT_EQ(reader.Open(trailing, false), -3);
    EXPECT_EQ(reader.badLine(), 2u);
    reader.Close();
    EXPECT_EQ(reader.Open(trailing, true), -3);
    reader.Close();
    // An Intel HEX line given to the S-record reader is malformed, not merely unverified.
    EXPECT_EQ(reader.Open(Source(":0400000001020304F2\n"), false), -3);
    reader.Close();
    // An empty file opens successfully and then delivers no run at all.
    EXPECT_EQ(reader.Open(Source(""), true), 0) << "an empty file holds no data";
    EXPECT_TRUE(Runs(reader).empty());
}

TEST_F(SRecordReader, LowestAddressCountsOnlyRecordsWithData) {
    CSRecordReader reader;
    // The S1 record at 0x0000 carries no data byte; the image starts at 0x8000.
    ASSERT_EQ(reader.Open(Source(Lines({"S1030000FC", S1(0x9000, Counting(4)),
                                        S1(0x8000, Counting(4)), "S9030000FC"})),
                          true),
              0);
    // The count-3 record at 0 has no data byte and the S9 address is not counted either; 0x8000 is
    // chosen over 0x9000 although it comes later, so this is a minimum, not the first address
    // seen.
    EXPECT_EQ(reader.lowestAddress(), 0x8000u);
}

// A line ended by CR LF is read as the same line ended by LF: a file written on Windows is not
// refused for the odd length the CR would give it.
TEST_F(SRecordReader, CrLfLinesReadAsLfLines) {
    // Records at 0x100 (16 bytes) and 0x110 (4 bytes) are adjacent, so CR LF endings must still
    // give one run of 20.
    const std::vector<std::string> lines = {"S00600004844521B", S1(0x0100, Counting(16)),
                                            S1(0x0110, Counting(4, 16)), "S9030000FC"};
    CSRecordReader reader;
    ASSERT_EQ(reader.Open(Source(Lines(lines, "\r\n")), true), 0);
    EXPECT_EQ(reader.lowestAddress(), 0x0100u);
    EXPECT_EQ(Runs(reader), (std::vector<Delivered>{{0x0100, Counting(20)}}));
    reader.Close();

    // The same CR LF ending is checked for the Intel HEX reader.
    CIntelHexReader hex;
    ASSERT_EQ(hex.Open(Source(Lines({HexLine(0, 0x10, Counting(4)), ":00000001FF"}, "\r\n")), true),
              0);
    EXPECT_EQ(Runs(hex), (std::vector<Delivered>{{0x10, Counting(4)}}));
}

// Lines shorter than their fields, and lines whose length disagrees with their byte count, are
// never read past their end: they are not in the format, whether or not checksums are tested.
TEST_F(SRecordReader, ShortAndMiscountedLinesAreRefused) {
    // Each bad line stands second, after a valid S1 record, so badLine must be 2 and the valid
    // first line must not be blamed.
    const char* lines[] = {
        "S",
        "S1",
        "S10",
        "S105",
        "S1050000AABBCCDDEC", // count 5 says 2 data bytes, the line holds 4
        "S1090000AABBCCDDE8", // count 9 asks for more than the line holds
        "S10200FD",           // count 2 cannot hold the address and the checksum
        "S30600000000F9",     // count 6 asks for more than the line holds
        "S900",               // no checksum at all
    };
    for (const char* line : lines) {
        const std::string path = Source(Lines({S1(0x0000, Counting(4)), line}));
        CSRecordReader reader;
        // One reader object is reused for both modes, closing between, so a refused Open must also
        // leave it closeable and reopenable.
        for (const bool verify : {true, false}) {
            EXPECT_EQ(reader.Open(path, verify), -3) << line;
            EXPECT_EQ(reader.badLine(), 2u) << line;
            reader.Close();
        }
    }
}

TEST_F(IntelHexReader, ExtendedAddresses) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::uint32_t lowest;
        std::vector<Delivered> runs;
    };
    // Base arithmetic: the segment record's value 0x1000 times 16 and the linear record's 0x0001
    // shifted by 16 both give 0x10000. Across 64 KiB, 0x1FFF0 plus 16 bytes ends at 0x20000,
    // exactly where upper 0x0002 with offset 0 begins, so one 32-byte run results. Type 0x51 is
    // read as data while types 3 and 5 add nothing, and a zero-length data record stops the
    // reading.
    const Case cases[] = {
        {"segment",
         {":020000021000EC", ":0400000001020304F2", ":00000001FF"},
         0x10000,
         {{0x10000, Bytes({1, 2, 3, 4})}}},
        {"linear",
         {":020000040001F9", HexLine(0, 0x0000, Counting(8)), ":00000001FF"},
         0x10000,
         {{0x10000, Counting(8)}}},
        {"linear record across 64 KiB continues the run",
         {HexLine(4, 0, {0x00, 0x01}), HexLine(0, 0xFFF0, Counting(16)),
          HexLine(4, 0, {0x00, 0x02}), HexLine(0, 0x0000, Counting(16, 16)), ":00000001FF"},
         0x1FFF0,
         {{0x1FFF0, Counting(32)}}},
        {"type 51 is data, other types are passed over",
         {HexLine(0x51, 0x0200, Counting(4)), HexLine(3, 0, {0, 0, 0, 0}),
          HexLine(5, 0, {0, 0, 1, 0}), HexLine(0, 0x0204, Counting(4, 4))},
         0x0200,
         {{0x0200, Counting(8)}}},
        {"a data record without bytes ends the data",
         {HexLine(0, 0x0300, Counting(4)), ":00000000"
                                           "00"},
         0x0300,
         {{0x0300, Counting(4)}}},
    };
    // A fresh reader per case, so no extended base from one case leaks into the next.
    for (const Case& c : cases) {
        CIntelHexReader reader;
        ASSERT_EQ(reader.Open(Source(Lines(c.lines)), true), 0) << c.name;
        EXPECT_EQ(reader.lowestAddress(), c.lowest) << c.name;
        EXPECT_EQ(Runs(reader), c.runs) << c.name;
        reader.Close();
    }
}

// Every malformed line of either format, wherever it stands, is refused the same way with and
// without the checksum test, naming its line; the test only adds the checksums. Data after the
// end of the data is refused too: another tool would read it, this one would not.
template <class Reader>
void ExpectRefused(const std::string& path, std::uint64_t line, const std::string& name) {
    // Each mode uses a fresh reader; the unverified Open is tried first, so a refusal cannot come
    // from checksums.
    for (const bool verify : {false, true}) {
        Reader reader;
        EXPECT_EQ(reader.Open(path, verify), -3) << name << (verify ? " (verified)" : "");
        EXPECT_EQ(reader.badLine(), line) << name;
        reader.Close();
    }
}

// The bad-checksum line after the end record must still give -3, not -2, when verifying: being
// after the end decides before the checksum.
TEST_F(IntelHexReader, MalformedLinesAndDataAfterTheEndAreRefusedAlike) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::uint64_t badLine;
    } cases[] = {
        {"a non-hex digit in the data", {":04000000ZZ020304F2", ":00000001FF"}, 1},
        {"a non-hex digit in the count", {HexLine(0, 0, Counting(4)), ":0G00000001020304F2"}, 2},
        {"a blank inside a line", {HexLine(0, 0, Counting(4)), ":04000000 1020304F2"}, 2},
        {"data after the end record",
         {HexLine(0, 0x0100, Counting(4)), ":00000001FF", HexLine(0, 0x0010, Counting(4, 0x80))},
         3},
        {"data with a bad checksum after the end record",
         {HexLine(0, 0x0100, Counting(4)), ":00000001FF", ":0400100080818283FF"},
         3},
        {"a second end record", {":00000001FF", ":00000001FF"}, 2},
        {"a comment after the end record",
         {HexLine(0, 0x0100, Counting(4)), ":00000001FF", "; built 2026-12-16"},
         3},
        {"data after an empty data record",
         {HexLine(0, 0x0100, Counting(4)),
          ":00000000"
          "00",
          HexLine(0, 0x0200, Counting(2))},
         3},
    };
    for (const auto& c : cases) {
        ExpectRefused<CIntelHexReader>(Source(Lines(c.lines)), c.badLine, c.name);
    }
}

TEST_F(SRecordReader, MalformedLinesAndDataAfterTheEndAreRefusedAlike) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::uint64_t badLine;
    } cases[] = {
        {"a non-hex digit in the data", {"S1070000ZZBBCCDDEA"}, 1},
        {"a record type that is no digit", {S1(0, Counting(4)), "Sx030000FC"}, 2},
        {"data after the termination record",
         {S1(0x0100, Counting(4)), "S9030000FC", S1(0x0010, Counting(4, 0x80))},
         3},
        {"data after an S8 record", {"S804000000FB", S1(0x0010, Counting(4))}, 2},
    };
    for (const auto& c : cases) {
        ExpectRefused<CSRecordReader>(Source(Lines(c.lines)), c.badLine, c.name);
    }
}

// Empty lines after the end record are the end of a file, not data.
TEST_F(IntelHexReader, EmptyLinesAfterTheEndRecordAreRead) {
    // Two empty lines after the end record open with 0 in both modes and add no run.
    for (const bool verify : {false, true}) {
        CIntelHexReader reader;
        ASSERT_EQ(
            reader.Open(Source(Lines({HexLine(0, 0x0100, Counting(4)), ":00000001FF", "", ""})),
                        verify),
            0);
        EXPECT_EQ(Runs(reader), (std::vector<Delivered>{{0x0100, Counting(4)}}));
    }
}

// The bad line stands between a valid data record and the end record, so badLine 2 shows reading
// stopped there.
TEST_F(IntelHexReader, ShortAndMiscountedLinesAreRefused) {
    const char* lines[] = {
        ":",
        ":0",
        ":04000000",
        ":0400000001020304",   // no checksum
        ":0300000001020304F2", // count 3, four data bytes
        ":0500000001020304F1", // count 5, four data bytes
        ":0100000210EC",       // segment record with one byte
        ":03000004000100F8",   // linear record with three bytes
    };
    for (const char* line : lines) {
        const std::string path = Source(Lines({HexLine(0, 0, Counting(4)), line, ":00000001FF"}));
        CIntelHexReader reader;
        for (const bool verify : {true, false}) {
            EXPECT_EQ(reader.Open(path, verify), -3) << line;
            EXPECT_EQ(reader.badLine(), 2u) << line;
            reader.Close();
        }
    }
}

// The linear base 0x0001 set in the first file must not carry into the second Open: 0x0040 there
// stays 0x0040.
TEST_F(IntelHexReader, EachFileStartsWithoutABase) {
    CIntelHexReader reader;
    ASSERT_EQ(
        reader.Open(Source(Lines({":020000040001F9", HexLine(0, 0x0000, Counting(4))})), true), 0);
    EXPECT_EQ(Runs(reader), (std::vector<Delivered>{{0x10000, Counting(4)}}));
    reader.Close();
    ASSERT_EQ(reader.Open(Source(Lines({HexLine(0, 0x0040, Counting(4))})), true), 0);
    EXPECT_EQ(reader.lowestAddress(), 0x0040u);
    EXPECT_EQ(Runs(reader), (std::vector<Delivered>{{0x0040, Counting(4)}}));
}

// Binary Open takes no verification flag. 250 bytes become runs of 124 at 0, 124 at 124 and 2 at
// 248, each start being the file offset.
TEST_F(BinaryReader, OffsetsAreAddresses) {
    std::string bytes(250, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i);
    }
    CBinaryReader reader;
    EXPECT_EQ(reader.Open(dir.file("missing.bin")), -1);
    ASSERT_EQ(reader.Open(Source(bytes)), 0);
    EXPECT_EQ(reader.Open(Source(bytes)), -1);
    EXPECT_EQ(reader.length(), 250u);
    EXPECT_EQ(Runs(reader),
              (std::vector<Delivered>{
                  {0, Counting(124)}, {124, Counting(124, 124)}, {248, Counting(2, 248)}}));
    EXPECT_EQ(reader.position(), 250u);
    EXPECT_EQ(reader.Close(), 1);
    EXPECT_EQ(reader.Close(), 0);
    // Close resets the position as well as the open state.
    EXPECT_EQ(reader.position(), 0u);
}

TEST(RomRecordPlace, RelocationKeepsDistancesAndNeverWraps) {
    struct Case {
        std::uint64_t start;
        int length;
        bool relocate;
        std::uint32_t newBase;
        std::uint32_t lowest;
        std::optional<std::uint32_t> placed;
    };
    // With relocation the result is newBase + (start - lowest), e.g. 0x2000 + (0x8010 - 0x8000) =
    // 0x2010. 0xFFFFFFF0 with 16 bytes ends at 0xFFFFFFFF and fits, with 17 it does not;
    // 0xFFFFFF00 + 0x100 passes 32 bits; a start of 0x10 below lowest 0x100 would fall below 0; a
    // start equal to lowest maps to the base itself.
    const Case cases[] = {
        {0x8010, 16, false, 0x2000, 0x8000, 0x8010},
        {0x8010, 16, true, 0x2000, 0x8000, 0x2010},
        {0x0000, 124, true, 0x2000, 0x0000, 0x2000},
        {0xFFFFFFF0, 16, false, 0, 0, 0xFFFFFFF0},
        {0xFFFFFFF0, 17, false, 0, 0, std::nullopt},          // its last byte passes 0xFFFFFFFF
        {0x100000000, 1, false, 0, 0, std::nullopt},          // starts beyond
        {0x0100, 16, true, 0xFFFFFF00, 0x0000, std::nullopt}, // moved past the top
        {0x0010, 4, true, 0x0000, 0x0100, std::nullopt},      // moved below 0
        {0x0100, 4, true, 0x0000, 0x0100, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceRun(c.start, c.length, c.relocate, c.newBase, c.lowest), c.placed)
            << std::hex << c.start << " " << c.length;
    }
}

TEST(RomRecordPlace, EncodesBigEndian) {
    RomRecord record;
    record.address = 0x12345678;
    record.data.fill(0xFF);
    record.data[0] = 0xAA;
    // An encoded record is 128 bytes: a 4-byte big-endian address at out[0..3], then the data from
    // out[4] to out[127].
    std::uint8_t out[128];
    record.Encode(out);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[3], 0x78);
    EXPECT_EQ(out[4], 0xAA);
    EXPECT_EQ(out[127], 0xFF);
    const RomRecord back = RomRecord::Decode(out);
    EXPECT_EQ(back.address, 0x12345678u);
    EXPECT_EQ(back.data, record.data);
}

} // namespace
} // namespace zelmor
