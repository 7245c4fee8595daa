// `zelmor find` against virtual printers with line settings of their own.

#include "tests/cli/ZelmorProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zelmor::test {
namespace {

using namespace std::chrono_literals;

class FindTest : public ::testing::Test {
protected:
    void StartPrinter(const std::string& serial, std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--serial", serial});
        printer = std::make_unique<SimProcess>(ZELMOR_PRINTER_SIM, more);
        ASSERT_FALSE(printer->DevicePath().empty());
    }

    // COM1 is the printer; the stored choice is COM1 at 19200,8,N,1.
    std::string SettingsText() const {
        return "; kept as the user wrote it\n[PortDevices]\nCOM1=" + printer->DevicePath() +
               "\n\n[InitialConnect]\nLanguage=1\nPORT____=COM1\nBAUDRATE=19200\n"
               "PARITYBT=3\nSTOP_BIT=1\nDATALENG=8\nBUSYCTRL=2\nLPT_____=LPT2\n"
               "COM_____=COM1\nOWN_KEY=kept\n\n[UploadDialog]\nUPL_PATH=/tmp/image.bin\n";
    }

    std::string WriteSettings() {
        const std::string path = dir.file("ZelmorMaintenance.ini");
        WriteFile(path, SettingsText());
        return path;
    }

    // The wait covers the virtual printer's answer on a loaded machine under a sanitizer: an
    // answer that comes after its try's wait meets the next try, and a pseudo-terminal carries
    // it whatever that try's speed (a real line would garble it), so it would be taken for that
    // try's. 60 ms was once too short in a clean run.
    ZelmorResult Find(const std::string& settings, std::vector<std::string> arguments,
                      const char* waitMs = "250") {
        arguments.insert(arguments.begin(), {"--ini", settings, "find", "--wait", waitMs});
        return RunZelmor(ZELMOR_PROGRAM, arguments);
    }

    TempDir dir;
    std::unique_ptr<SimProcess> printer;
};

TEST_F(FindTest, TellsEachTryAndPrintsThePortAndSettingsFound) {
    StartPrinter("9600,8,N,2", {"--line-rate", "2000000"});
    const ZelmorResult result = Find(WriteSettings(), {"-p", "COM1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "COM1 9600,8,N,2\n");
    const std::string device = printer->DevicePath();
    // The stored choice first, then 8N1 from the fastest speed down, then the other formats.
    const std::vector<std::string> inOrder{"COM1 (" + device + ") 19200,8,N,1: silent",
                                           "38400,8,N,1: silent",
                                           "9600,8,N,1: silent",
                                           "2400,8,N,1: silent",
                                           "38400,8,N,2: silent",
                                           "38400,7,E,1: not held",
                                           "9600,8,N,2: found",
                                           "Found the printer: COM1 (" + device + ") 9600,8,N,2"};
    std::size_t at = 0;
    for (const std::string& text : inOrder) {
        const std::size_t next = result.err.find(text, at);
        ASSERT_NE(next, std::string::npos) << text << " after " << at << " in\n" << result.err;
        at = next;
    }
    EXPECT_EQ(result.err.find("9600,8,N,2: found", at + 1), std::string::npos);
}

TEST_F(FindTest, JsonListsThePrinterAndEveryTry) {
    StartPrinter("19200,8,N,2", {"--mismatch", "noise", "--line-rate", "2000000"});
    const ZelmorResult result = Find(WriteSettings(), {"-p", "COM1", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("{\"found\": [{\"port\": \"COM1\", \"device\": \"" +
                              printer->DevicePath() +
                              "\", \"settings\": \"19200,8,N,2\", \"baud\": 19200, "
                              "\"data_bits\": 8, \"parity\": \"none\", \"stop_bits\": 2}], "
                              "\"cancelled\": false, \"tries\": ["),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"settings\": \"9600,8,N,1\", \"result\": \"noise\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"settings\": \"38400,7,E,1\", \"result\": \"not held\""),
              std::string::npos);
    EXPECT_EQ(result.out.back(), '\n');
}

TEST_F(FindTest, SaveChangesOnlyTheKeysThatDiffer) {
    StartPrinter("4800,8,N,2", {"--line-rate", "2000000"});
    const std::string settings = WriteSettings();
    std::string expected = SettingsText();
    const auto replace = [&expected](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("BAUDRATE=19200\n", "BAUDRATE=4800\n");
    replace("STOP_BIT=1\n", "STOP_BIT=2\n");

    const ZelmorResult saved = Find(settings, {"--port", "COM1", "--save"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.err.find("BAUDRATE=4800, STOP_BIT=2"), std::string::npos) << saved.err;
    EXPECT_EQ(ReadFile(settings), expected);

    const ZelmorResult again = Find(settings, {"--port", "COM1", "--save"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("already holds these settings"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile(settings), expected);
    EXPECT_NE(again.err.find("4800,8,N,2: found"), std::string::npos)
        << "the saved choice is tried first";
    EXPECT_EQ(again.err.find("silent"), std::string::npos) << again.err;
}

TEST_F(FindTest, AllListsAPrinterOnEachPortGiven) {
    StartPrinter("9600,8,N,1", {"--line-rate", "2000000"});
    SimProcess second(ZELMOR_PRINTER_SIM,
                      {"--serial", "38400,8,N,2", "--mismatch", "noise", "--line-rate", "2000000"});
    ASSERT_FALSE(second.DevicePath().empty());
    const std::string settings = dir.file("two.ini");
    WriteFile(settings, "[PortDevices]\nCOM1=" + printer->DevicePath() +
                            "\nCOM2=" + second.DevicePath() + "\n[InitialConnect]\nLanguage=1\n");

    // Two virtual printers answer at once, and the second's answers at the wrong settings are
    // noise to read through: under a sanitizer on a loaded machine 250 ms was once too short
    // for its right answer.
    const ZelmorResult all = Find(settings, {"--ports", "COM1,COM2", "--all"}, "1000");
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "COM1 9600,8,N,1\nCOM2 38400,8,N,2\n");

    // -p and --ports together, in that order; without --all the first printer ends it.
    const ZelmorResult first = Find(settings, {"-p", "COM2", "--ports", "COM1"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "COM2 38400,8,N,2\n");
    EXPECT_EQ(first.err.find("COM1 ("), std::string::npos) << first.err;
}

// The search reads the rest of the answer it found, so that the next command on the line gets
// an answer of its own and not the tail of the search's.
TEST_F(FindTest, TheNextCommandGetsAWholeAnswerOfItsOwn) {
    StartPrinter("38400,8,N,1"); // paced at its speed, as a real printer sends
    const std::string settings = WriteSettings();
    const ZelmorResult found = Find(settings, {"-p", "COM1"});
    ASSERT_EQ(found.status, 0) << found.err;
    ASSERT_EQ(found.out, "COM1 38400,8,N,1\n");
    const std::vector<std::string> receive{"--ini", settings, "settings", "receive",
                                           "-p",    "COM1",   "--baud",   "38400"};
    const ZelmorResult first = RunZelmor(ZELMOR_PROGRAM, receive);
    ASSERT_EQ(first.status, 0) << first.err;
    const ZelmorResult second = RunZelmor(ZELMOR_PROGRAM, receive);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.out.rfind("001,", 0), 0u) << first.out.substr(0, 200);
}

TEST_F(FindTest, NothingFoundOnALineWithoutAPrinter) {
    PtyPair empty;
    const std::string settings = dir.file("empty.ini");
    WriteFile(settings, "[InitialConnect]\nLanguage=1\n");
    const ZelmorResult result = RunZelmor(
        ZELMOR_PROGRAM, {"--ini", settings, "find", "--wait", "10", "-p", empty.SlavePath()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(
        result.err.find("zelmor: No printer answered the settings request on " + empty.SlavePath()),
        std::string::npos)
        << result.err;
    // The line carried nothing but settings requests.
    const std::string carried = empty.Read(100000, 100ms);
    std::string requests;
    while (requests.size() < carried.size()) {
        requests += "0,0\r\n";
    }
    EXPECT_EQ(carried, requests);
}

// In Japanese settings the lines a person reads are Japanese; the JSON keeps its own names and
// stays valid whatever bytes a device's path holds.
TEST_F(FindTest, JapaneseTriesAndJsonValidForAnyPath) {
    PtyPair empty; // keeps 8 bits and no parity whatever it is asked
    const std::string settings = dir.file("ja.ini");
    WriteFile(settings, "[InitialConnect]\nLanguage=0\n");
    const std::string missing = dir.file("no\xff\"printer");
    const ZelmorResult result =
        RunZelmor(ZELMOR_PROGRAM, {"--ini", settings, "find", "--wait", "10", "-p", missing, "-p",
                                   empty.SlavePath(), "--json"});
    EXPECT_EQ(result.status, 1) << result.err;
    for (const char* text :
         {": 開けません: ", ",7,E,1: 設定できません (デバイスが data bits 7 を受け付けません)",
          "設定の要求に応答したプリンタはありません: "}) {
        EXPECT_NE(result.err.find(text), std::string::npos) << text << " in\n" << result.err;
    }
    EXPECT_NE(result.out.find("\"device\": \"" + dir.file("no\\\\xff\\\"printer") +
                              "\", \"settings\": null, \"result\": \"no port\""),
              std::string::npos)
        << result.out;
    // The stray byte is the text \xff, as a message shows it.
    EXPECT_EQ(result.out.find('\xff'), std::string::npos) << result.out;
}

TEST_F(FindTest, RefusesWhatItCannotDo) {
    StartPrinter("9600,8,N,1");
    const std::string settings = WriteSettings();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"-p", "LPT1"}, 2, "LPT1: a parallel port has no line settings to find"},
        {{"--all", "--save"}, 2, "--save takes one printer"},
        {{"-p", "COM9"}, 2, "a port is COM1..COM8"},
        {{"--wait", "0"}, 2, "--wait"},
    };
    for (const Case& c : cases) {
        const ZelmorResult result = Find(settings, c.arguments);
        EXPECT_EQ(result.status, c.status) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const std::string before = ReadFile(settings);
    const ZelmorResult path = Find(settings, {"-p", printer->DevicePath(), "--save"});
    EXPECT_EQ(path.status, 1) << path.err;
    EXPECT_NE(path.err.find("is no port name"), std::string::npos) << path.err;
    EXPECT_EQ(ReadFile(settings), before);
}

TEST_F(FindTest, CtrlCStopsTheSearchWithTheLineSettingsPutBack) {
    StartPrinter("2400,8,N,2");
    const int line = ::open(printer->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(line, &before), 0);
    ::cfsetspeed(&before, B1200);
    ASSERT_EQ(::tcsetattr(line, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(line, &before), 0);
    // A device another program holds open is refused: the line keeps its settings while the
    // virtual printer holds the other end.
    ::close(line);

    ZelmorProcess find(ZELMOR_PROGRAM,
                       {"--ini", WriteSettings(), "find", "-p", "COM1", "--wait", "3000"});
    ASSERT_TRUE(find.Started());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (find.ErrorSoFar().find(": silent") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(find.ErrorSoFar().find(": silent"), std::string::npos) << "the first try ended";
    find.Signal(SIGINT);
    const ZelmorResult result = find.Wait(10s);
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_NE(result.err.find("zelmor: interrupted"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("found"), std::string::npos);
    EXPECT_EQ(result.out, "");

    const int reopened = ::open(printer->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reopened, 0);
    termios after{};
    ASSERT_EQ(::tcgetattr(reopened, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), B1200);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    ::close(reopened);
}

} // namespace
} // namespace zelmor::test
