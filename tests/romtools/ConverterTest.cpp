/*
 * Drives RomConverter end to end against files in a temporary folder: each test writes a source
 * image, converts it into a record file and reads the records back to check addresses, data and
 * the outcome code. The Converter fixture holds the folder, the source and output paths, one
 * converter and the percentages its progress callback collects. Its Convert helper rewrites the
 * source before every call, so one test can run several conversions in turn. Tests of failures
 * also check that an existing output keeps its content and that no extra file is left in the
 * folder.
 */
#include "platform/files/FileAccess.h"
#include "romtools/RomConverter.h"
#include "tests/romtools/ImageText.h"
#include "tests/romtools/RecordFile.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace zelmor {
namespace {

using test::AppliedImage;
using test::Counting;
using test::FileRecord;
using test::HexLine;
using test::Lines;
using test::ReadFile;
using test::ReadRecords;
using test::S1;
using test::S2;
using test::S3;
using test::TempDir;
using test::WriteFile;

// A record's data area is 124 bytes and a shorter run is padded with 0xFF, so 16 counting bytes
// become those 16 followed by 108 bytes of 0xFF.
std::vector<std::uint8_t> Filled(std::vector<std::uint8_t> data) {
    data.resize(124, 0xFF);
    return data;
}

struct Converter : ::testing::Test {
    // Checksum testing is on and no new base is set unless the caller asks. The progress list is
    // cleared before the call, so each conversion's percentages are checked on their own.
    ConvertOutcome Convert(const std::string& text, RomFormat format, bool verify = true,
                           std::optional<std::uint32_t> newBase = std::nullopt) {
        WriteFile(source, text);
        ConvertRequest request{source, output, format, verify, newBase};
        progress.clear();
        return converter.Convert(request, [this](int percent) { progress.push_back(percent); });
    }
    // Nothing but the named files is left in the folder: no file written aside survives.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator yields entries in no fixed order, so the names are sorted before they
        // are compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The folder must be declared before the two paths, because their initializers call dir.file
    // and members are initialized in declaration order.
    TempDir dir;
    std::string source = dir.file("image.src");
    std::string output = dir.file("image.bin");
    RomConverter converter;
    std::vector<int> progress;
};

TEST_F(Converter, WritesOneRecordPerRun) {
    // The S0 header and the S9 end record yield no output records. The 16-byte gap at 0x10…0x1F
    // splits the data into two runs, and each run gives one record.
    const ConvertOutcome outcome = Convert(Lines({"S00600004844521B", S1(0x0000, Counting(16)),
                                                  S1(0x0020, Counting(16, 0x40)), "S9030000FC"}),
                                           RomFormat::SRecord);
    ASSERT_EQ(outcome.result, ConvertResult::Done);
    EXPECT_EQ(outcome.records, 2u);
    const std::vector<FileRecord> records = ReadRecords(output);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].address, 0x0000u);
    EXPECT_EQ(records[0].data, Filled(Counting(16)));
    EXPECT_EQ(records[1].address, 0x0020u);
    EXPECT_EQ(records[1].data, Filled(Counting(16, 0x40)));
    // Two records of 128 bytes each, 124 of data plus the address, make 256.
    EXPECT_EQ(ReadFile(output).size(), 256u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // The percentages must never go down and must end at 100.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(Files(), (std::vector<std::string>{"image.bin", "image.src"}));
}

TEST_F(Converter, RelocatesToTheNewBase) {
    // The first data address moves to the new base and offsets are kept: 0x8010 − 0x8000 = 0x10,
    // so the second record lands at 0x2010.
    ASSERT_EQ(Convert(Lines({S1(0x8000, Counting(4)), S1(0x8010, Counting(4, 0x10))}),
                      RomFormat::SRecord, true, 0x2000)
                  .result,
              ConvertResult::Done);
    std::vector<FileRecord> records = ReadRecords(output);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].address, 0x2000u);
    EXPECT_EQ(records[1].address, 0x2010u);

    // A binary image is always placed from the new base: records at base, +124, +248.
    std::string bytes(250, '\x5A');
    ASSERT_EQ(Convert(bytes, RomFormat::Binary, false, 0x0000).result, ConvertResult::Done);
    records = ReadRecords(output);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, 0u);
    EXPECT_EQ(records[1].address, 124u);
    EXPECT_EQ(records[2].address, 248u);
    // 250 bytes are split 124 + 124 + 2, so the third record holds two 0x5A bytes and 122 bytes of
    // 0xFF fill.
    EXPECT_EQ(records[2].data, Filled({0x5A, 0x5A}));
    // Without a new base the binary still starts at 0, so the second record is at 124.
    ASSERT_EQ(Convert(bytes, RomFormat::Binary, false, std::nullopt).result, ConvertResult::Done);
    EXPECT_EQ(ReadRecords(output)[1].address, 124u);
    ASSERT_EQ(Convert(bytes, RomFormat::Binary, false, 0x2000).result, ConvertResult::Done);
    EXPECT_EQ(ReadRecords(output)[2].address, 0x2000u + 248);
}

TEST_F(Converter, ReaderCodesBecomeResults) {
    const ConvertOutcome mismatch =
        Convert(S1(0, Counting(4)) + "\nS1070000AABBCCDDEB\n", RomFormat::SRecord, true);
    // The reported line is the 1-based number of the line whose checksum failed.
    EXPECT_EQ(mismatch.result, ConvertResult::ChecksumMismatch);
    EXPECT_EQ(mismatch.line, 2u);
    // Data after the end record is refused whether or not checksums are tested, naming its line.
    for (const bool verify : {false, true}) {
        const ConvertOutcome afterEnd =
            Convert(Lines({HexLine(0, 0x0100, Counting(4)), ":00000001FF",
                           HexLine(0, 0x0010, Counting(4))}),
                    RomFormat::IntelHex, verify);
        EXPECT_EQ(afterEnd.result, ConvertResult::NotInFormat);
        EXPECT_EQ(afterEnd.fault, FormatFault::Line);
        EXPECT_EQ(afterEnd.line, 3u);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // The same bad line converts when checksums are not tested.
    EXPECT_EQ(Convert("S1070000AABBCCDDEB\n", RomFormat::SRecord, false).result,
              ConvertResult::Done);
    // An Intel HEX line read as S-records is refused as a line fault, not as a checksum fault.
    const ConvertOutcome foreign = Convert(":0400000001020304F2\n", RomFormat::SRecord, false);
    EXPECT_EQ(foreign.result, ConvertResult::NotInFormat);
    EXPECT_EQ(foreign.fault, FormatFault::Line);
    EXPECT_EQ(Convert("x", RomFormat::None).result, ConvertResult::NoFormat);
    std::filesystem::remove(source);
    const ConvertOutcome missing =
        converter.Convert({source, output, RomFormat::IntelHex, false, std::nullopt});
    EXPECT_EQ(missing.result, ConvertResult::SourceUnreadable);
    EXPECT_EQ(missing.cause, FileCause::FileNotFound);
}

// A failed conversion never leaves a partial output, and an older file of that name stays as it
// was: the new one is written aside and renamed over it only when complete.
TEST_F(Converter, FailuresLeaveTheOldOutputAlone) {
    WriteFile(output, "previous image");
    // A read error: a folder opens but cannot be read.
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    // A folder is refused with kErrorNotRegular by the binary reader and by the S-record reader
    // alike.
    ConvertOutcome outcome = converter.Convert({folder, output, RomFormat::Binary, false, 0});
    EXPECT_EQ(outcome.result, ConvertResult::SourceUnreadable);
    EXPECT_EQ(outcome.errorNumber, kErrorNotRegular);
    outcome = converter.Convert({folder, output, RomFormat::SRecord, false, std::nullopt});
    EXPECT_EQ(outcome.result, ConvertResult::SourceUnreadable);
    EXPECT_EQ(outcome.errorNumber, kErrorNotRegular);
    EXPECT_EQ(ReadFile(output), "previous image");

    // Refused after records were written: the pending file goes.
    outcome = Convert(
        Lines({S1(0x0000, Counting(16)), S1(0x1000, Counting(16)), S3(0xFFFFFFFE, Counting(4))}),
        RomFormat::SRecord);
    EXPECT_EQ(outcome.result, ConvertResult::NotInFormat);
    EXPECT_EQ(ReadFile(output), "previous image");
    EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "image.bin", "image.src"}));

    // A complete conversion replaces it.
    ASSERT_EQ(Convert(Lines({S1(0x0000, Counting(16))}), RomFormat::SRecord).result,
              ConvertResult::Done);
    // One 16-byte run gives one 128-byte record, which replaces the old text.
    EXPECT_EQ(ReadFile(output).size(), 128u);
}

// The file size limit makes the write fail the way a full disk does.
struct FileSizeLimit {
    // The current limit is saved for the destructor, and SIGXFSZ is ignored, so a write past the
    // limit fails with an error instead of ending the test process. Only the soft limit is
    // lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the saved limit and the previous SIGXFSZ handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST_F(Converter, AFailedWriteGivesItsCause) {
    // 64 KiB of binary need 529 records (65536 / 124 rounded up), which is 67712 bytes of output
    // and far over the 4096-byte limit.
    const std::string bytes(64 * 1024, '\x11');
    WriteFile(source, bytes);
    WriteFile(output, "previous image");
    ConvertOutcome outcome;
    {
        // The limit lives only in this block, so it is lifted again before the checks read files.
        FileSizeLimit limit(4096);
        outcome = converter.Convert({source, output, RomFormat::Binary, false, 0});
    }
    EXPECT_EQ(outcome.result, ConvertResult::WriteFailed);
    EXPECT_EQ(outcome.cause, FileCause::DiskFull);
    EXPECT_EQ(ReadFile(output), "previous image");
    EXPECT_EQ(Files(), (std::vector<std::string>{"image.bin", "image.src"}));
}

TEST_F(Converter, OutputInAMissingFolder) {
    WriteFile(source, Lines({S1(0x0000, Counting(16))}));
    const std::string missing = dir.file("no-such-folder/out.bin");
    const ConvertOutcome outcome =
        converter.Convert({source, missing, RomFormat::SRecord, true, std::nullopt});
    // A missing parent folder fails while the output is opened, before any record is written.
    EXPECT_EQ(outcome.result, ConvertResult::OutputUnavailable);
    EXPECT_EQ(outcome.cause, FileCause::FileNotFound);
    // The readers were closed again: the next conversion opens its source.
    EXPECT_EQ(converter.Convert({source, output, RomFormat::SRecord, true, std::nullopt}).result,
              ConvertResult::Done);
}

TEST_F(Converter, EmptySourceIsComplete) {
    for (const RomFormat format : {RomFormat::SRecord, RomFormat::IntelHex, RomFormat::Binary}) {
        // An empty source gives no records but still a finished conversion, with one progress
        // report of 100 and an empty output file for every format.
        const ConvertOutcome outcome = Convert("", format, true, 0);
        EXPECT_EQ(outcome.result, ConvertResult::Done);
        EXPECT_EQ(outcome.records, 0u);
        EXPECT_EQ(progress, std::vector<int>{100});
        EXPECT_TRUE(std::filesystem::exists(output));
        EXPECT_EQ(ReadFile(output), "");
    }
}

TEST(ConvertProgress, CountsIn64Bits) {
    // A zero total counts as complete, so an empty source reports 100 rather than dividing by
    // zero.
    EXPECT_EQ(RomConverter::Percent(0, 0), 100);
    EXPECT_EQ(RomConverter::Percent(0, 10), 0);
    EXPECT_EQ(RomConverter::Percent(5, 10), 50);
    // 50 MB × 100 passes 32 bits.
    EXPECT_EQ(RomConverter::Percent(50'000'000, 100'000'000), 50);
    // The counts themselves may pass 32 bits, as they do at 4 and 8 GiB.
    EXPECT_EQ(RomConverter::Percent(0x1'0000'0000, 0x2'0000'0000), 50);
    EXPECT_EQ(RomConverter::Percent(10, 10), 100);
}

// Addresses are summed without wrapping: a byte that would land outside 0 … 0xFFFFFFFF refuses
// the conversion.
TEST_F(Converter, AddressesOutsideTheSpaceAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        RomFormat format;
        std::optional<std::uint32_t> newBase;
    };
    // Last bytes of each case: 0xFFFFFFFE + 4 ends at 0x1_00000001; 0x40 bytes moved to 0xFFFFFFF0
    // end at 0x1_0000002F; the type-4 line sets the upper address half to 0xFFFF, so 16 bytes at
    // 0xFFF8 end at 0x1_00000007; 200 bytes at 0xFFFFFF80 end at 0x1_00000047.
    const Case cases[] = {
        {"S3 data past the top", Lines({S3(0xFFFFFFFE, Counting(4))}), RomFormat::SRecord, {}},
        {"moved past the top", Lines({S1(0x0000, Counting(0x40))}), RomFormat::SRecord, 0xFFFFFFF0},
        {"Intel HEX linear data past the top",
         Lines({HexLine(4, 0, {0xFF, 0xFF}), HexLine(0, 0xFFF8, Counting(16)), ":00000001FF"}),
         RomFormat::IntelHex,
         {}},
        {"binary moved past the top", std::string(200, 'x'), RomFormat::Binary, 0xFFFFFF80},
    };
    for (const Case& c : cases) {
        // The output is removed first, so the existence check sees only what this case left.
        std::filesystem::remove(output);
        const ConvertOutcome outcome = Convert(c.text, c.format, true, c.newBase);
        EXPECT_EQ(outcome.result, ConvertResult::NotInFormat) << c.name;
        EXPECT_EQ(outcome.fault, FormatFault::AddressRange) << c.name;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
    }
    // The highest addresses themselves are fine.
    ASSERT_EQ(Convert(Lines({S3(0xFFFFFFFC, Counting(4))}), RomFormat::SRecord).result,
              ConvertResult::Done);
    EXPECT_EQ(ReadRecords(output).at(0).address, 0xFFFFFFFCu);
}

// The printer applies records in file order, each with its 0xFF fill, so a record that covers
// data an earlier record delivered would erase it.
TEST_F(Converter, RecordsThatWouldEraseEarlierDataAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool refused;
    };
    // The record at 0x0100 covers 0x100…0x17B, and the later record at 0x00F0 would fill
    // 0x100…0x16B with 0xFF. Likewise, a record at 0x0000 covers only up to 0x7B, so a later
    // record at 0x1000 is out of its reach.
    const Case cases[] = {
        {"out of order, overlapping", {S1(0x0100, Counting(16)), S1(0x00F0, Counting(16))}, true},
        {"a record repeated", {S1(0x0000, Counting(16)), S1(0x0000, Counting(16))}, true},
        {"a record repeated further on",
         {S1(0x0000, Counting(16)), S1(0x0400, Counting(16)), S1(0x0000, Counting(16))},
         true},
        {"out of order, apart", {S1(0x1000, Counting(16)), S1(0x0000, Counting(16))}, false},
        {"ascending with gaps shorter than a record",
         {S1(0x0000, Counting(16)), S1(0x0020, Counting(16)), S1(0x0040, Counting(16))},
         false},
    };
    for (const Case& c : cases) {
        // The old content is rewritten each round, so a refused case can show it was left
        // untouched.
        WriteFile(output, "previous image");
        const ConvertOutcome outcome = Convert(Lines(c.lines), RomFormat::SRecord);
        if (c.refused) {
            EXPECT_EQ(outcome.result, ConvertResult::NotInFormat) << c.name;
            EXPECT_EQ(outcome.fault, FormatFault::OverlappingData) << c.name;
            EXPECT_EQ(ReadFile(output), "previous image") << c.name;
            continue;
        }
        ASSERT_EQ(outcome.result, ConvertResult::Done) << c.name;
        // Applied in order, the records leave every source byte in place.
        const auto image = AppliedImage(ReadRecords(output));
        for (const std::string& line : c.lines) {
            // In an S1 line the four address digits follow "S1" and the two-digit count, at
            // characters 4…7.
            const std::uint32_t address =
                static_cast<std::uint32_t>(std::stoul(line.substr(4, 4), nullptr, 16));
            for (std::uint32_t i = 0; i < 16; ++i) {
                // Counting(16) gives bytes 0…15, so the byte at address + i must equal i.
                EXPECT_EQ(image.at(address + i), i) << c.name;
            }
        }
    }
}

// A stop request from another thread (the tool's Ctrl-C) ends the conversion; the file being
// written goes and the old output stays.
TEST_F(Converter, AStopRequestAbandonsTheOutput) {
    WriteFile(output, "previous image");
    WriteFile(source, Lines({S1(0x0000, Counting(16)), S1(0x1000, Counting(16))}));
    // The stop flag is already set before the call, so the conversion is asked to stop from its
    // start.
    const std::atomic<bool> stop{true};
    ConvertRequest request{source, output, RomFormat::SRecord, true, std::nullopt};
    request.stop = &stop;
    const ConvertOutcome outcome = converter.Convert(request);
    EXPECT_EQ(outcome.result, ConvertResult::Interrupted);
    EXPECT_EQ(ReadFile(output), "previous image");
    EXPECT_EQ(Files(), (std::vector<std::string>{"image.bin", "image.src"}));
}

// A conversion over its own source would lose the image a mistyped command line names twice:
// it is refused and the source stays as it was.
TEST_F(Converter, OutputThatIsTheSourceIsRefused) {
    const std::string text = Lines({S1(0x0000, Counting(16))});
    WriteFile(source, text);
    // Source and output name the same path, which is refused with kErrorSameAsInput before
    // anything is written.
    const ConvertOutcome outcome =
        converter.Convert({source, source, RomFormat::SRecord, true, std::nullopt});
    EXPECT_EQ(outcome.result, ConvertResult::OutputUnavailable);
    EXPECT_EQ(outcome.errorNumber, kErrorSameAsInput);
    EXPECT_EQ(ReadFile(source), text);
}

} // namespace
} // namespace zelmor
