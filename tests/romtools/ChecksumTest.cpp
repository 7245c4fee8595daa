#include "platform/files/FileAccess.h"
#include "romtools/RecordImage.h"
#include "romtools/RomChecksum.h"
#include "tests/romtools/RecordFile.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::AppliedImage;
using test::FileRecord;
using test::ReadFile;
using test::ReadRecords;
using test::RecordBytes;
using test::TempDir;
using test::WriteFile;

std::vector<std::uint8_t> Data(std::initializer_list<int> head) {
    std::vector<std::uint8_t> data;
    for (const int v : head) {
        data.push_back(static_cast<std::uint8_t>(v));
    }
    data.resize(124, 0xFF);
    return data;
}

std::vector<std::uint8_t> Same(int value) {
    return std::vector<std::uint8_t>(124, static_cast<std::uint8_t>(value));
}

struct Checksum : ::testing::Test {
    void Records(const std::vector<FileRecord>& records) { WriteFile(check, RecordBytes(records)); }
    ChecksumOutcome Calculate(std::uint32_t start, std::uint32_t end, SumUnit unit = SumUnit::Byte,
                              SumByteOrder order = SumByteOrder::Big, std::uint32_t target = 0) {
        return CalculateChecksum({check, start, end, unit, order, target});
    }
    ChecksumOutcome Write(std::uint32_t store, std::uint32_t value, SumUnit unit,
                          SumByteOrder order = SumByteOrder::Big) {
        return WriteSum({check, sum, store, value, unit, order});
    }
    TempDir dir;
    std::string check = dir.file("check.bin");
    std::string sum = dir.file("sum.bin");
};

TEST_F(Checksum, UnitsAndOrders) {
    Records({{0x0000, Data({0x01, 0x02, 0x03, 0x04})}});
    struct Case {
        SumUnit unit;
        SumByteOrder order;
        std::uint32_t checksum;
        std::uint32_t sumValue; // for target 0
    };
    const Case cases[] = {
        {SumUnit::Byte, SumByteOrder::Big, 0x0A, 0xF6},
        {SumUnit::Byte, SumByteOrder::Little, 0x0A, 0xF6},
        {SumUnit::Word, SumByteOrder::Big, 0x0406, 0xFBFA},
        {SumUnit::Word, SumByteOrder::Little, 0x0604, 0xF9FC},
        {SumUnit::Long, SumByteOrder::Big, 0x01020304, 0xFEFDFCFC},
        {SumUnit::Long, SumByteOrder::Little, 0x04030201, 0xFBFCFDFF},
    };
    for (const Case& c : cases) {
        const ChecksumOutcome outcome = Calculate(0, 3, c.unit, c.order);
        ASSERT_EQ(outcome.result, ChecksumResult::Done);
        EXPECT_EQ(outcome.checksum, c.checksum) << static_cast<int>(c.unit);
        EXPECT_EQ(outcome.sumValue, c.sumValue) << static_cast<int>(c.unit);
    }
    // The sum value is cut to the unit: target 0x105 with byte units gives 0x05 − 0x0A.
    EXPECT_EQ(Calculate(0, 3, SumUnit::Byte, SumByteOrder::Big, 0x105).sumValue, 0xFBu);
    // A unit's position comes from the address, not from where the range starts.
    EXPECT_EQ(Calculate(1, 2, SumUnit::Word, SumByteOrder::Big).checksum, 0x0002u + 0x0300u);
}

TEST_F(Checksum, GapsCountAsFFOnlyInsideTheRange) {
    const std::vector<std::uint8_t> a = Same(0x01), b = Same(0x02);
    Records({{0x0000, a}, {0x0100, b}});
    constexpr std::uint32_t kGap = 0x100 - 0x7C; // 132 addresses
    struct Case {
        const char* name;
        std::uint32_t start, end;
        std::uint32_t checksum; // before the cut to 8 bits
    };
    const Case cases[] = {
        {"whole", 0x0000, 0x017B, 124 * 1 + kGap * 0xFF + 124 * 2},
        {"range starts inside the gap", 0x0080, 0x017B, (0x100 - 0x80) * 0xFF + 124 * 2},
        {"gap ends beyond the range", 0x0000, 0x0090, 124 * 1},
        {"range ends where the next record starts", 0x0000, 0x0100, 124 + kGap * 0xFF + 2},
        {"after the last record nothing counts", 0x0100, 0x0FFF, 124 * 2},
        {"only the gap", 0x0090, 0x00A0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Calculate(c.start, c.end, SumUnit::Byte).checksum, c.checksum & 0xFF) << c.name;
    }
    for (const Case& c : cases) {
        std::uint32_t expected = 0;
        // Word units, little-endian: even addresses weigh 1, odd ones 256.
        for (std::uint64_t address = c.start; address <= c.end; ++address) {
            std::uint32_t byte = 0;
            if (address < 0x7C) {
                byte = 0x01;
            } else if (address < 0x100) {
                byte = (c.end >= 0x100 && c.start < 0x100) ? 0xFF : 0;
            } else if (address < 0x17C) {
                byte = 0x02;
            }
            expected += byte * (address % 2 == 0 ? 1 : 256);
        }
        EXPECT_EQ(Calculate(c.start, c.end, SumUnit::Word, SumByteOrder::Little).checksum,
                  expected & 0xFFFF)
            << c.name;
    }
}

TEST_F(Checksum, GapsAreSummedInClosedForm) {
    // A gap of nearly 4 GiB: summing it byte by byte would take long; the result is exact.
    Records({{0x0000, Same(0)}, {0xF0000000, Same(0)}});
    const std::uint64_t gap = 0xF0000000ull - 0x7C;
    EXPECT_EQ(Calculate(0, 0xF000007B, SumUnit::Byte).checksum,
              static_cast<std::uint32_t>(gap * 0xFF) & 0xFF);
    // Long units: the gap runs from 0x7C (position 0) to 0xEFFFFFFF (position 3): whole units.
    const std::uint32_t units = static_cast<std::uint32_t>(gap / 4);
    EXPECT_EQ(Calculate(0, 0xF000007B, SumUnit::Long).checksum, units * 0xFFFFFFFFu);
}

TEST_F(Checksum, ReversedRangeAndUnreadableFile) {
    EXPECT_EQ(Calculate(5, 4).result, ChecksumResult::RangeReversed);
    EXPECT_EQ(Calculate(0, 4).result, ChecksumResult::CheckFileUnreadable);
    std::filesystem::create_directory(check);
    const ChecksumOutcome outcome = Calculate(0, 4);
    EXPECT_EQ(outcome.result, ChecksumResult::CheckFileUnreadable);
    EXPECT_NE(outcome.errorNumber, 0);
}

// A file whose length is not a whole number of 128-byte records is refused by both operations,
// however short or long its last piece: zeros in place of the missing bytes would be a record
// nobody wrote.
TEST_F(Checksum, AFileEndingInsideARecordIsRefused) {
    const std::string whole = RecordBytes({{0x0000, Data({0x10})}});
    for (const std::size_t cut : {std::size_t{1}, std::size_t{5}, std::size_t{127}}) {
        SCOPED_TRACE(cut);
        for (const std::string& bytes : {whole.substr(0, cut), whole + whole.substr(0, cut)}) {
            WriteFile(check, bytes);
            RecordImage image;
            EXPECT_EQ(image.Load(check), kErrorPartialRecord);
            EXPECT_TRUE(image.records().empty());
            const ChecksumOutcome calculated = Calculate(0, 0x200);
            EXPECT_EQ(calculated.result, ChecksumResult::CheckFileUnreadable);
            EXPECT_EQ(calculated.errorNumber, kErrorPartialRecord);
            EXPECT_EQ(Write(0, 1, SumUnit::Byte).result, ChecksumResult::CheckFileUnreadable);
            EXPECT_FALSE(std::filesystem::exists(sum));
        }
    }
    WriteFile(check, whole + whole);
    RecordImage image;
    EXPECT_EQ(image.Load(check), 0);
    EXPECT_EQ(image.records().size(), 2u);
}

// The converter's own output overlaps: two runs at 0x0000 and 0x0020 give records covering
// 0x0000–0x007B and 0x0020–0x009B. Each address counts once, with the byte of the record the
// printer applies last.
TEST_F(Checksum, OverlappingRecordsCountEachAddressOnce) {
    std::vector<std::uint8_t> first(124, 0xFF), second(124, 0xFF);
    for (int i = 0; i < 16; ++i) {
        first[static_cast<std::size_t>(i)] = 0x01;
        second[static_cast<std::size_t>(i)] = 0x02;
    }
    Records({{0x0000, first}, {0x0020, second}});
    // 16 × 1 + 16 × 0xFF (0x10–0x1F) + 16 × 2 + 0x6C × 0xFF (0x30–0x9B)
    const std::uint32_t expected = 16 * 1 + 16 * 0xFF + 16 * 2 + 0x6C * 0xFF;
    EXPECT_EQ(Calculate(0, 0x9B, SumUnit::Long, SumByteOrder::Little).checksum, [&] {
        std::uint32_t s = 0;
        const auto image = AppliedImage(ReadRecords(check));
        for (const auto& [address, byte] : image) {
            s += std::uint32_t{byte} << (8 * (address % 4));
        }
        return s;
    }());
    EXPECT_EQ(Calculate(0, 0x9B, SumUnit::Byte).checksum, expected & 0xFF);
}

TEST_F(Checksum, SumWrittenInsideTheData) {
    const std::vector<FileRecord> input = {{0x0000, Same(0x11)}, {0x007C, Same(0x22)}};
    Records(input);
    for (const SumByteOrder order : {SumByteOrder::Big, SumByteOrder::Little}) {
        ASSERT_EQ(Write(0x0010, 0x1234, SumUnit::Word, order).result, ChecksumResult::Done);
        std::vector<FileRecord> expected = input;
        expected[0].data[0x10] = order == SumByteOrder::Big ? 0x12 : 0x34;
        expected[0].data[0x11] = order == SumByteOrder::Big ? 0x34 : 0x12;
        EXPECT_EQ(ReadFile(sum), RecordBytes(expected));
    }
    // Across the boundary of two records.
    ASSERT_EQ(Write(0x007A, 0xA1B2C3D4, SumUnit::Long).result, ChecksumResult::Done);
    const std::vector<FileRecord> out = ReadRecords(sum);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].data[0x7A], 0xA1);
    EXPECT_EQ(out[0].data[0x7B], 0xB2);
    EXPECT_EQ(out[1].data[0], 0xC3);
    EXPECT_EQ(out[1].data[1], 0xD4);
}

TEST_F(Checksum, SumWrittenBeyondTheData) {
    Records({{0x0000, Same(0x11)}});
    // At least 124 bytes beyond the end: one more record whose last bytes are the value.
    ASSERT_EQ(Write(0x0200, 0x1234, SumUnit::Word).result, ChecksumResult::Done);
    std::vector<FileRecord> out = ReadRecords(sum);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].address, 0x0200u + 2 - 124);
    std::vector<std::uint8_t> expected(124, 0xFF);
    expected[122] = 0x12;
    expected[123] = 0x34;
    EXPECT_EQ(out[1].data, expected);

    // Closer than that: the record starts where the data ends.
    ASSERT_EQ(Write(0x0080, 0xAB, SumUnit::Byte).result, ChecksumResult::Done);
    out = ReadRecords(sum);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].address, 0x007Cu);
    EXPECT_EQ(out[1].data[4], 0xAB);
    EXPECT_EQ(out[1].data[3], 0xFF);

    // Into a gap: the record starts at the value and carries the image's own bytes after it.
    Records({{0x0000, Same(0x11)}, {0x0100, Same(0x22)}});
    ASSERT_EQ(Write(0x00F0, 0x5A, SumUnit::Byte).result, ChecksumResult::Done);
    out = ReadRecords(sum);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].address, 0x00F0u);
    EXPECT_EQ(out[2].data[0], 0x5A);
    EXPECT_EQ(out[2].data[1], 0xFF);
    EXPECT_EQ(out[2].data[0x10], 0x22);
    const auto image = AppliedImage(out);
    EXPECT_EQ(image.at(0x0100), 0x22);
    EXPECT_EQ(image.at(0x00F0), 0x5A);
}

// Where records overlap, every record that covers the store address carries the value, so the
// one the printer applies last holds it, and the image then has the target checksum.
TEST_F(Checksum, SumWrittenIntoOverlappingRecords) {
    std::vector<std::uint8_t> first(124, 0xFF), second(124, 0xFF);
    std::fill(first.begin(), first.begin() + 0x40, 0x01);
    std::fill(second.begin(), second.begin() + 16, 0x02);
    std::fill(second.begin() + 0x10, second.begin() + 0x12, 0x00); // room for the sum at 0x30
    Records({{0x0000, first}, {0x0020, second}});
    const ChecksumOutcome calculated = Calculate(0, 0x9B, SumUnit::Word, SumByteOrder::Big, 0x5555);
    ASSERT_EQ(calculated.result, ChecksumResult::Done);
    ASSERT_EQ(Write(0x0030, calculated.sumValue, SumUnit::Word).result, ChecksumResult::Done);
    const std::vector<FileRecord> out = ReadRecords(sum);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].data[0x30], calculated.sumValue >> 8);
    EXPECT_EQ(out[1].data[0x10], calculated.sumValue >> 8);
    EXPECT_EQ(out[1].data[0x11], calculated.sumValue & 0xFF);
    check = sum;
    EXPECT_EQ(Calculate(0, 0x9B, SumUnit::Word).checksum, 0x5555u);
}

TEST_F(Checksum, StoreAddressMustFitWithItsUnit) {
    Records({{0x0000, Same(0x11)}});
    EXPECT_EQ(Write(0xFFFFFFFF, 0x1234, SumUnit::Word).result,
              ChecksumResult::StoreAddressOutOfRange);
    EXPECT_EQ(Write(0xFFFFFFFD, 0x12345678, SumUnit::Long).result,
              ChecksumResult::StoreAddressOutOfRange);
    EXPECT_FALSE(std::filesystem::exists(sum));
    ASSERT_EQ(Write(0xFFFFFFFE, 0x1234, SumUnit::Word).result, ChecksumResult::Done);
    const std::vector<FileRecord> out = ReadRecords(sum);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].address, 0xFFFFFFFFu - 123);
    EXPECT_EQ(out[1].data[122], 0x12);
    EXPECT_EQ(out[1].data[123], 0x34);
}

TEST_F(Checksum, SumFileMayReplaceTheCheckFile) {
    Records({{0x0000, Same(0x11)}});
    sum = check;
    ASSERT_EQ(Write(0x0000, 0xEE, SumUnit::Byte).result, ChecksumResult::Done);
    const std::vector<FileRecord> out = ReadRecords(check);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data[0], 0xEE);
    EXPECT_EQ(out[0].data[1], 0x11);
}

TEST_F(Checksum, WriteFailuresLeaveNoFile) {
    Records({{0x0000, Same(0x11)}});
    sum = dir.file("missing/sum.bin");
    EXPECT_EQ(Write(0, 1, SumUnit::Byte).result, ChecksumResult::SumFileUnavailable);
    sum = dir.file("sum.bin");
    check = dir.file("absent.bin");
    EXPECT_EQ(Write(0, 1, SumUnit::Byte).result, ChecksumResult::CheckFileUnreadable);
    EXPECT_FALSE(std::filesystem::exists(sum));
}

// A stop request from another thread (the tool's Ctrl-C) ends both operations; the sum file
// being written goes, and only the check file stays in the folder.
TEST_F(Checksum, AStopRequestEndsTheWorkAndLeavesNoFile) {
    Records({{0x0000, Same(0x11)}, {0x1000, Same(0x22)}});
    const std::atomic<bool> stop{true};
    ChecksumRequest calculate{check, 0, 0x2000, SumUnit::Byte, SumByteOrder::Big, 0};
    calculate.stop = &stop;
    EXPECT_EQ(CalculateChecksum(calculate).result, ChecksumResult::Interrupted);
    WriteSumRequest write{check, sum, 0, 1, SumUnit::Byte, SumByteOrder::Big};
    write.stop = &stop;
    EXPECT_EQ(WriteSum(write).result, ChecksumResult::Interrupted);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"check.bin"});
}

} // namespace
} // namespace zelmor
