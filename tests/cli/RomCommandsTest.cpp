// `zelmor rom convert` and `rom checksum`: what the files hold, the values printed, and every
// refusal with its status.

#include "tests/cli/CliFixture.h"

#include <filesystem>

using namespace zelmor::test;

namespace {

using RomCommands = CliFixture;

// One 128-byte record: a big-endian address and 124 data bytes.
std::string Record(std::uint32_t address, const std::string& data) {
    // Shifts of 24, 16, 8 and 0 emit the most significant byte first: 0x1000 gives 00 00 10 00.
    std::string record;
    for (int shift = 24; shift >= 0; shift -= 8) {
        record += static_cast<char>((address >> shift) & 0xFF);
    }
    record += data;
    // Pads with 0xFF up to 128 bytes; data longer than 124 bytes would be cut.
    record.resize(128, '\xFF');
    return record;
}

TEST_F(RomCommands, ConvertWritesAddressRecords) {
    const std::string settings = WriteSettings(1);
    const std::string binary = dir.file("image.bin");
    WriteFile(binary, "\x01\x02\x03\x04");
    const std::string output = dir.file("out.rec");
    ZelmorResult result =
        Run(settings, {"rom", "convert", "--format", "bin", "--base", "1000", binary, output});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // The count goes to standard error, and standard output stays empty.
    EXPECT_EQ(result.err, "Conversion finished (1 records)\n");
    EXPECT_EQ(ReadFile(output), Record(0x1000, "\x01\x02\x03\x04"));

    // S1 record at 0x0010 with 01 02 03 04; its checksum byte is 0xDE.
    const std::string srec = dir.file("image.s19");
    WriteFile(srec, "S107001001020304DE\nS9030000FC\n");
    result = Run(settings, {"rom", "convert", "--format", "srec", "--verify", srec, output});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(output), Record(0x10, "\x01\x02\x03\x04"));

    // Only the checksum byte changes from DE to DF. The data stays the same, so only the test of
    // checksums can catch it.
    WriteFile(srec, "S107001001020304DF\nS9030000FC\n");
    result = Run(settings, {"rom", "convert", "--format", "srec", "--verify", srec, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zelmor: The input file's checksum is wrong (" + srec + ":1)\n");
    EXPECT_EQ(ReadFile(output), Record(0x10, "\x01\x02\x03\x04")) << "the old output stays";
    // Without --verify the wrong checksum is not examined and the file converts.
    result = Run(settings, {"rom", "convert", "--format", "srec", srec, output});
    EXPECT_EQ(result.status, 0) << "converted without the test";

    const std::string japanese = WriteSettings(0, {}, "ja.ini");
    // Reading the S-record file as ihex fails on its first line, here with the Japanese text.
    result = Run(japanese, {"rom", "convert", "--format", "ihex", srec, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zelmor: ファイルのフォーマット形式が違います: " + srec + ":1\n");

    // A non-hex digit in the data is refused the same way with and without the test of
    // checksums, naming its line.
    WriteFile(srec, "S107001001020304DE\nS1070014ZZ020304DE\nS9030000FC\n");
    for (const bool verify : {true, false}) {
        std::vector<std::string> arguments = {"rom", "convert", "--format", "srec", srec, output};
        if (verify) {
            arguments.push_back("--verify");
        }
        result = Run(settings, arguments);
        EXPECT_EQ(result.status, 1) << verify;
        EXPECT_EQ(result.err, "zelmor: The file is not in the format: " + srec + ":2\n") << verify;
    }
    // A missing input file: the system's reason follows the name in English even where the message
    // is Japanese.
    result = Run(japanese, {"rom", "convert", "--format", "bin", dir.file("none.bin"), output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zelmor: 入力ファイルが開けません（" + dir.file("none.bin") +
                              "）: No such file or directory\n");
    // The output's directory does not exist, so the output cannot be opened.
    result = Run(japanese, {"rom", "convert", "--format", "bin", binary, "/nonexistent/out.rec"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("出力ファイルが開けません（/nonexistent/out.rec）"),
              std::string::npos);
}

// The options appended to a fixed range of addresses 0 to 3, and the standard output expected.
struct SumCase {
    std::vector<std::string> options;
    std::string out;
};

TEST_F(RomCommands, ChecksumAndSumValueAsThePageShowsThem) {
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("image.rec");
    WriteFile(file, Record(0, "\x01\x02\x03\x04"));
    // Addresses 0 to 3 hold 01 02 03 04. The sum value is the target minus the checksum, cut to
    // the unit, with a target of 0 by default. Bytes: 1+2+3+4 = 0x0a, and 0x00 - 0x0a = 0xf6.
    // Big-endian words: 0x0102+0x0304 = 0x0406, giving 0xfbfa. Little-endian words: 0x0201+0x0403
    // = 0x0604, giving 0xf9fc. A target equal to the checksum gives 0.
    const SumCase cases[] = {
        {{}, "checksum 0x0a\nsum value 0xf6\n"},
        {{"--unit", "word"}, "checksum 0x0406\nsum value 0xfbfa\n"},
        {{"--unit", "word", "--order", "little"}, "checksum 0x0604\nsum value 0xf9fc\n"},
        {{"--unit", "long", "--target", "0x01020304"},
         "checksum 0x01020304\nsum value 0x00000000\n"},
        {{"--target", "0a"}, "checksum 0x0a\nsum value 0x00\n"},
    };
    for (const SumCase& c : cases) {
        std::vector<std::string> arguments{"rom", "checksum", file, "--start", "0", "--end", "3"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ZelmorResult result = Run(settings, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// A record file cut inside a record is no image: no checksum of it is given, no copy written.
TEST_F(RomCommands, AFileEndingInsideARecordIsRefused) {
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("cut.rec");
    // 127 bytes, one short of a whole record.
    WriteFile(file, Record(0, "\x01\x02\x03\x04").substr(0, 127));
    const std::string copy = dir.file("sum.rec");
    const ZelmorResult result = Run(settings, {"rom", "checksum", file, "--start", "0", "--end",
                                               "3", "--write", copy, "--at", "6"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zelmor: Can't open the file to check: " + file +
                              ": not a whole number of 128-byte records\n");
    // The refusal comes before --write creates anything.
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(RomCommands, WriteStoresTheSumValueInACopy) {
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("image.rec");
    const std::string original = Record(0, "\x01\x02\x03\x04");
    WriteFile(file, original);
    const std::string copy = dir.file("sum.rec");
    const ZelmorResult result =
        Run(settings, {"rom", "checksum", file, "--start", "0", "--end", "7", "--unit", "word",
                       "--target", "0", "--write", copy, "--at", "6"});
    ASSERT_EQ(result.status, 0) << result.err;
    // 0x0102 + 0x0304 + 0xFFFF + 0xFFFF (addresses 4 to 7) = 0x0404 cut to 16 bits.
    EXPECT_EQ(result.out, "checksum 0x0404\nsum value 0xfbfc\n");
    EXPECT_EQ(result.err, "Sum value written: " + copy + "\n");
    std::string expected = original;
    // The four address bytes come before the data, so address 6 is file offset 10; big-endian
    // order, the default, puts 0xFB first.
    expected[4 + 6] = '\xFB';
    expected[4 + 7] = '\xFC';
    EXPECT_EQ(ReadFile(copy), expected);
    // The input file itself is never changed; only the copy is.
    EXPECT_EQ(ReadFile(file), original);
}

TEST_F(RomCommands, WrongArgumentsAreUsageErrors) {
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("image.rec");
    WriteFile(file, Record(0, "\x01"));
    // Each must fail with status 2: no subcommand, no --format, an unknown format, two bad bases,
    // no output, a missing or reversed range, an unknown unit, a target of 100 with the byte unit,
    // and --write or --at without the other.
    const std::vector<std::vector<std::string>> wrong = {
        {"rom"},
        {"rom", "convert", file, dir.file("o")},
        {"rom", "convert", "--format", "elf", file, dir.file("o")},
        {"rom", "convert", "--format", "bin", "--base", "123456789", file, dir.file("o")},
        {"rom", "convert", "--format", "bin", "--base", "xyz", file, dir.file("o")},
        {"rom", "convert", "--format", "bin", file},
        {"rom", "checksum", file, "--start", "0"},
        {"rom", "checksum", file, "--start", "10", "--end", "3"},
        {"rom", "checksum", file, "--start", "0", "--end", "3", "--unit", "nibble"},
        {"rom", "checksum", file, "--start", "0", "--end", "3", "--target", "100"},
        {"rom", "checksum", file, "--start", "0", "--end", "3", "--write", dir.file("o")},
        {"rom", "checksum", file, "--start", "0", "--end", "3", "--at", "0"},
    };
    for (const auto& arguments : wrong) {
        // The last argument differs between most cases, so it names the failing one.
        SCOPED_TRACE(arguments.back());
        const ZelmorResult result = Run(settings, arguments);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_FALSE(result.err.empty());
    }
    // A file that cannot be read is no usage error: it ends with status 1 and the system's reason.
    const ZelmorResult unreadable =
        Run(settings, {"rom", "checksum", dir.file("none.rec"), "--start", "0", "--end", "3"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "zelmor: Can't open the file to check: " + dir.file("none.rec") +
                                  ": No such file or directory\n");
}

} // namespace
