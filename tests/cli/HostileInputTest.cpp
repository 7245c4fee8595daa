// The tool against hostile or unlucky files, signals and text: every output replaces only a
// regular file and leaves nothing behind, every input is a regular file of its bounded size,
// every command ends on SIGINT and SIGTERM with 128 + the signal, and no text reaches the
// terminal raw. One table per family; rows that depend on permissions run as an ordinary user
// too.

#include "tests/cli/CliFixture.h"
#include "tests/support/PtyPair.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>

using namespace zelmor::test;
namespace fs = std::filesystem;

namespace {

using User = ZelmorProcess::User;

// One 128-byte record at address 0 holding `data`.
std::string Record(const std::string& data) {
    // The four zero bytes come first and are the address; `data` follows, and the resize pads with
    // 0xFF up to 128 bytes. With four bytes of data that is 4 + 4 + 120 fill bytes, and data
    // longer than 124 bytes is cut at 128.
    std::string record(4, '\0');
    record += data;
    record.resize(128, '\xFF');
    return record;
}

// lstat does not follow a link, so a link to a FIFO counts as no FIFO and the path itself must be
// the FIFO.
bool IsFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// stat follows links, so a link to a character device counts as one.
bool IsCharDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The names in `folder` other than those given.
std::vector<std::string> Others(const std::string& folder, const std::vector<std::string>& known) {
    // Only the top level of `folder` is listed. Names inside subfolders are not seen, so a stray
    // file beside a link's target must be checked in that folder separately. The order of the
    // result follows the directory and is unspecified, which matters nothing when it is compared
    // with an empty list.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// A device node of the test's own (the null device, or with minor 7 the full one), so that a
// broken guard replaces it and never the system's. Without the right to make one (not root),
// the system's device, which such a user cannot replace.
std::string DeviceNode(const std::string& path, unsigned minor) {
    // mknod fails without the right to make devices, and also when `path` already exists. Either
    // way the fallback is the system's node: minor 7 gives /dev/full and any other minor gives
    // /dev/null.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        return path;
    }
    return minor == 7 ? "/dev/full" : "/dev/null";
}

// A listening Unix socket at `path`; the descriptor stays open for the test.
int MakeSocket(const std::string& path) {
    // SOCK_CLOEXEC keeps the descriptor out of the tool processes the test starts. The caller
    // closes it when the test ends.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind is what creates the socket file at `path`, the thing the output cases aim the tool at.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Adds to the CLI fixture a small record file that every table can use as a readable input.
class Hostile : public CliFixture {
protected:
    void SetUp() override {
        // Readable for an ordinary user too: rows that run as nobody read the settings file.
        ::chmod(dir.path().c_str(), 0755);
        // `source` is one 128-byte record holding the bytes 01 02 03 04. Its mode 0644 lets rows
        // that run as an ordinary user read it.
        source = dir.file("image.rec");
        WriteFile(source, Record("\x01\x02\x03\x04"));
        ::chmod(source.c_str(), 0644);
    }

    // Shared by the output and message tables; the conversion rows may rewrite it in place.
    std::string source;
};

// One row of the output table. `arguments` takes the fixture so that paths made during the test
// can be built when the row runs. `after`, when set, checks what the row must have left unchanged
// or written.
struct OutputCase {
    const char* what;
    std::function<std::vector<std::string>(Hostile&)> arguments; // after --ini
    int status;
    std::string err; // a part of standard error; empty: none expected
    std::function<void(Hostile&)> after;
    User user = User::Same;
    const char* outPath = nullptr; // standard output goes here when given
    bool closedPipe = false;       // standard output is a pipe whose reader has gone
};

TEST_F(Hostile, OutputsReplaceOnlyRegularFilesAndLeaveNothingBehind) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    ::chmod(settings.c_str(), 0644);
    // Nothing ever opens the FIFO for reading, so a tool that opened it for writing without a
    // reader would block rather than fail.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    // The socket file stays in place for the whole table; the descriptor is closed after the loop.
    const int socket = MakeSocket(dir.file("socket"));
    const std::string elsewhere = dir.file("elsewhere");
    fs::create_directory(elsewhere);
    WriteFile(elsewhere + "/real.rec", "old");
    // link.rec points into a second folder, so replacing through the link must write beside the
    // target and not in this folder.
    fs::create_symlink(elsewhere + "/real.rec", dir.file("link.rec"));
    const std::string null = DeviceNode(dir.file("null"), 3);
    const std::string full = DeviceNode(dir.file("full"), 7);
    // A link to a device node: refusing it needs the type of the link's target, not of the link
    // itself.
    fs::create_symlink(null, dir.file("null-link"));
    WriteFile(dir.file("private.txt"), "old");
    ::chmod(dir.file("private.txt").c_str(), 0600);
    WriteFile(dir.file("victim"), "victim");
    // A link planted at the name a receive could use for its file in progress. The row checks that
    // `victim` keeps its text, so the planted link must not be written through.
    fs::create_symlink(dir.file("victim"), dir.file("listing.txt.zelmor-new"));
    // The folder belongs to the test's user, and its mode lets an ordinary user read it but not
    // write in it.
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0755);
    // Every name the folder may hold after any row, the outputs the rows write included. Any other
    // name found after a row is a file left behind.
    const std::vector<std::string> files = {"image.rec",
                                            "printer.log",
                                            "printer.state",
                                            "ZelmorMaintenance.ini",
                                            "fifo",
                                            "folder",
                                            "socket",
                                            "elsewhere",
                                            "link.rec",
                                            "null-link",
                                            "null",
                                            "full",
                                            "private.txt",
                                            "victim",
                                            "listing.txt.zelmor-new",
                                            "locked",
                                            "listing.txt",
                                            "copy.rec"};
    // Each row gets its own output name: the inner lambda keeps `output` by value, since the outer
    // call's argument is gone by the time the row runs.
    const auto convert = [this](const std::string& output) {
        return [this, output](Hostile&) {
            return std::vector<std::string>{"rom", "convert", "--format",
                                            "bin", source,    dir.file(output)};
        };
    };
    // The checksum runs over addresses 0 to 3 and is written at address 10. `output` goes in as
    // given, so a row may name a device or the source itself.
    const auto sumTo = [this](const std::string& output) {
        return [this, output](Hostile&) {
            return std::vector<std::string>{"rom", "checksum", source, "--start", "0", "--end",
                                            "3",   "--write",  output, "--at",    "10"};
        };
    };
    // `output` is passed as given, so "-" and "/dev/stdout" reach the tool unchanged.
    const auto receiveTo = [](const std::string& output) {
        return [output](Hostile&) {
            return std::vector<std::string>{"settings", "receive", "-o", output};
        };
    };
    const OutputCase cases[] = {
        {"a FIFO", convert("fifo"), 1, ": not a regular file",
         [&](Hostile&) { EXPECT_TRUE(IsFifo(fifo)); }},
        {"a folder", convert("folder"), 1, "Is a directory",
         [&](Hostile&) { EXPECT_TRUE(fs::is_directory(folder)); }},
        {"a socket", convert("socket"), 1, ": not a regular file",
         [&](Hostile&) { EXPECT_TRUE(fs::is_socket(dir.file("socket"))); }},
        {"a device through a link", convert("null-link"), 1, ": not a regular file",
         [&](Hostile&) {
             // After the refusal, the link must still be a link and its target still a device:
             // nothing replaced either one.
             EXPECT_TRUE(fs::is_symlink(dir.file("null-link")));
             EXPECT_TRUE(IsCharDevice(null));
         }},
        {"a device", sumTo(full), 1, ": not a regular file",
         [&](Hostile&) { EXPECT_TRUE(IsCharDevice(full)); }},
        {"the input", sumTo(source), 0, "", nullptr}, // storing the sum in place is kept
        {"the input of a conversion",
         [this](Hostile&) {
             // SOURCE and OUTPUT name the same file. The row expects status 2, and `after` checks
             // that the source still holds its 128 bytes.
             return std::vector<std::string>{"rom", "convert", "--format", "bin", source, source};
         },
         2, "OUTPUT " + source + ": the same file as SOURCE " + source,
         [this](Hostile&) { EXPECT_EQ(ReadFile(source).size(), 128u); }},
        {"a link to a file in another folder", convert("link.rec"), 0, "",
         [&](Hostile&) {
             // Writing through link.rec must update the file it points at and keep link.rec a
             // link.
             EXPECT_TRUE(fs::is_symlink(dir.file("link.rec")));
             EXPECT_EQ(ReadFile(elsewhere + "/real.rec").size(), 256u); // 128 bytes: 2 records
             // No file in progress may be left beside the target. The top-level check at the end
             // of each row does not look inside `elsewhere`.
             EXPECT_TRUE(Others(elsewhere, {"real.rec"}).empty());
         }},
        {"an owner-only file keeps its mode", convert("private.txt"), 0, "",
         [this](Hostile&) {
             // Replacing the file keeps its owner-only mode rather than giving it a default mode.
             EXPECT_EQ(fs::status(dir.file("private.txt")).permissions(),
                       fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"a link planted beside the output", receiveTo(dir.file("listing.txt")), 0,
         "Finish Receive Data",
         [this](Hostile&) {
             // The planted link was not followed: the victim's text is unchanged, and the listing
             // landed in listing.txt itself.
             EXPECT_EQ(ReadFile(dir.file("victim")), "victim");
             EXPECT_NE(ReadFile(dir.file("listing.txt")).find("281,"), std::string::npos);
         }},
        {"standard output as a path", receiveTo("/dev/stdout"), 1, ": not a regular file", nullptr,
         User::Same, null.c_str()},
        {"a folder the user may not write", convert("locked/out.rec"), 1, "Permission denied",
         [&](Hostile&) { EXPECT_TRUE(fs::is_empty(locked)); }, User::Ordinary},
        {"a full standard output", receiveTo("-"), 1, "Can't Write File: standard output", nullptr,
         User::Same, full.c_str()},
        {"a full standard output of data",
         [this](Hostile&) {
             // Without --write the checksum goes to standard output, which this row sends to the
             // full device.
             return std::vector<std::string>{"rom", "checksum", source, "--start",
                                             "0",   "--end",    "3"};
         },
         1, "Can't Write File: standard output", nullptr, User::Same, full.c_str()},
        {"a full standard output of the port listing",
         [](Hostile&) { return std::vector<std::string>{"ports"}; }, 1,
         "Can't Write File: standard output", nullptr, User::Same, full.c_str()},
        {"a closed pipe as standard output", receiveTo("-"), 1, "Can't Write File: standard output",
         nullptr, User::Same, nullptr, true},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user == User::Ordinary && ::geteuid() != 0) {
            continue; // the test's own user may write where it made the folder
        }
        // `--ini` and the settings file always come first, followed by the row's own words.
        std::vector<std::string> arguments{"--ini", settings};
        const std::vector<std::string> rest = c.arguments(*this);
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        ZelmorResult result;
        // The read end is closed before the tool starts, so every write to its standard output
        // meets a pipe with no reader. The parent closes its copy of the write end once the
        // process is made.
        if (c.closedPipe) {
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            ::close(ends[0]);
            ZelmorProcess process(ZELMOR_PROGRAM, arguments, ends[1]);
            ::close(ends[1]);
            result = process.Wait();
        } else {
            // An empty path leaves standard output as RunZelmor sets it by default; a given path
            // sends standard output to that file, here the null or full device.
            result = RunZelmor(ZELMOR_PROGRAM, arguments, c.user, c.outPath ? c.outPath : "");
        }
        EXPECT_EQ(result.status, c.status) << result.err;
        if (!c.err.empty()) {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        }
        // Rows whose only check is the status and message have no `after`.
        if (c.after) {
            c.after(*this);
        }
        // Whatever the outcome, no file being written stays behind.
        EXPECT_EQ(Others(dir.path().string(), files), std::vector<std::string>{});
    }
    ::close(socket);
}

// One row of the input table. The paths in `arguments` are built when the table is made.
struct InputCase {
    const char* what;
    std::vector<std::string> arguments; // SOURCE, SETTINGS, FIFO, BIG, BIGINI stand for paths
    int status;
    std::string err;
    User user = User::Same;
};

TEST_F(Hostile, InputsMustBeRegularFilesOfTheirSize) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    ::chmod(settings.c_str(), 0644);
    const std::string fifo = dir.file("fifo");
    // No process ever opens this FIFO for writing, so a tool that opened it for reading without
    // care would block here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // The file is 1 MiB plus one byte: 1048577 bytes, the smallest size over the limit the row's
    // message names.
    const std::string big = dir.file("big.txt");
    WriteFile(big, std::string((1 << 20) + 1, '#'));
    const std::string bigIni = dir.file("big.ini");
    // The 28 bytes of settings plus 1048576 semicolons make 1048604 bytes. The file is valid text
    // but over 1 MiB.
    WriteFile(bigIni, "[InitialConnect]\nLanguage=1\n" + std::string(1 << 20, ';'));
    // The file is owner-only and owned by the test's user, so only a row run as an ordinary user
    // is refused.
    const std::string secret = dir.file("secret.txt");
    WriteFile(secret, "281,00001\n");
    ::chmod(secret.c_str(), 0600);
    // The test's own folder serves as the path of a folder.
    const std::string folder = dir.path().string();
    const InputCase cases[] = {
        {"a folder as the settings file",
         {"settings", "send", folder, "--commit"},
         1,
         "Can't Open File: " + folder + ": not a regular file"},
        {"a FIFO without a writer as the settings file",
         {"settings", "send", fifo, "--commit"},
         1,
         "Can't Open File: " + fifo + ": not a regular file"},
        {"an endless device as the settings file",
         {"settings", "send", "/dev/zero"},
         1,
         "Can't Open File: /dev/zero: not a regular file"},
        {"a settings file over 1 MiB",
         {"settings", "send", big},
         1,
         "Can't Open File: " + big + ": too large"},
        {"a settings file the user may not read",
         {"settings", "send", secret},
         1,
         "Can't Open File: " + secret + ": Permission denied",
         User::Ordinary},
        {"an endless device as the ROM source",
         {"rom", "convert", "--format", "bin", "/dev/zero", dir.file("out.rec")},
         1,
         "(/dev/zero): not a regular file"},
        {"a FIFO as the ROM source",
         {"rom", "convert", "--format", "srec", fifo, dir.file("out.rec")},
         1,
         "(" + fifo + "): not a regular file"},
        {"an endless device as the record file",
         {"rom", "checksum", "/dev/zero", "--start", "0", "--end", "3"},
         1,
         "/dev/zero: not a regular file"},
        {"a folder as --ini",
         {"--ini", folder, "ports"},
         2,
         "--ini " + folder + ": not a regular file"},
        {"a FIFO as --ini", {"--ini", fifo, "ports"}, 2, "--ini " + fifo + ": not a regular file"},
        {"an --ini over 1 MiB", {"--ini", bigIni, "ports"}, 2, "--ini " + bigIni + ": too large"},
        {"a missing --ini",
         {"--ini", dir.file("none.ini"), "ports"},
         2,
         "--ini " + dir.file("none.ini") + ": No such file or directory"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user == User::Ordinary && ::geteuid() != 0) {
            continue; // the test's own user owns the file
        }
        std::vector<std::string> arguments = c.arguments;
        // Rows that give their own --ini run as written; all others read the prepared settings
        // file.
        if (arguments.front() != "--ini") {
            arguments.insert(arguments.begin(), {"--ini", settings});
        }
        const ZelmorResult result = RunZelmor(ZELMOR_PROGRAM, arguments, c.user);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // No ROM row may leave an output file, even when it is refused while reading its source.
        EXPECT_FALSE(fs::exists(dir.file("out.rec")));
    }
    // Nothing reached the printer: every refusal came before the port was opened.
    printer->Stop();
    // The printer is stopped before its log is read, so the log is complete when it is searched.
    EXPECT_EQ(Log().find("<- "), std::string::npos) << Log();
}

// The signal to send and the status it must give: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
// SIGTERM.
struct SignalCase {
    int signal;
    int status;
};

// A load waiting for a silent printer ends at once on either signal, with 128 + its number.
TEST_F(Hostile, SignalsEndACommandWithTheirStatus) {
    const std::string image = dir.file("image.bin");
    WriteFile(image, std::string(1000, '\x5A'));
    const SignalCase cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.signal);
        // Each round starts a fresh printer with its log removed, so the wait for "firmware start"
        // cannot be met by the earlier round's log.
        printer.reset();
        ::unlink(LogPath().c_str());
        StartPrinter({"--silent"});
        const std::string settings = WriteSettings(1);
        ZelmorProcess zelmor(ZELMOR_PROGRAM, {"--ini", settings, "firmware", "load", image});
        // The signal comes only once the load has begun and the silent printer leaves the tool
        // waiting for a reply.
        ASSERT_TRUE(PrinterLogged("firmware start"));
        zelmor.Signal(c.signal);
        const ZelmorResult result = zelmor.Wait(std::chrono::seconds(20));
        EXPECT_EQ(result.status, c.status);
        // Both signals give the same message; only the status tells them apart.
        EXPECT_EQ(result.err, "zelmor: Stop Send Data: interrupted\n");
    }
}

// One row of the device table. `prepare` puts the pseudo-terminal into the state the row needs
// before the tool opens it.
struct DeviceCase {
    const char* what;
    std::function<void(PtyPair&)> prepare;
    User user;
    int status;
    std::string err; // DEVICE stands for the device's path
};

// The device: held by another user of it (root too), owner-only, and put back as found.
TEST_F(Hostile, TheDeviceIsSharedWithNobodyAndLeftAsFound) {
    // Language 1 and no port section: the device is named by its path only.
    const std::string settings = dir.file("english.ini");
    WriteFile(settings, "[InitialConnect]\nLanguage=1\n");
    ::chmod(settings.c_str(), 0644);
    const DeviceCase cases[] = {
        {"locked by another program, run as the same user",
         [](PtyPair& pty) { ASSERT_EQ(::flock(pty.SlaveFd(), LOCK_EX | LOCK_NB), 0); }, User::Same,
         1, "DEVICE: device busy (another program has it open)"},
        {"only its owner may open it",
         [](PtyPair& pty) { ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0600), 0); }, User::Ordinary,
         1, "DEVICE: permission denied (only root may open it)"},
        {"free, in a line format of its own",
         [](PtyPair& pty) {
             // Canonical mode, echo, CR-to-NL and XON/XOFF at 2400 baud. These flags differ from a
             // raw serial format, so a failure to restore them shows in the comparison below.
             termios line{};
             ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &line), 0);
             line.c_lflag |= ICANON | ECHO;
             line.c_iflag |= ICRNL | IXON;
             ::cfsetspeed(&line, B2400);
             ASSERT_EQ(::tcsetattr(pty.SlaveFd(), TCSANOW, &line), 0);
         },
         User::Same, 0, ""},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh pseudo-terminal, so one row's lock, mode or line format never
        // reaches the next.
        PtyPair pty;
        c.prepare(pty);
        // `prepare` runs before the skip, so a skipped row still makes and changes its own
        // terminal.
        if (::geteuid() != 0 && c.user == User::Ordinary) {
            continue; // the owner is the test's own user, who may open it
        }
        // The baseline is read after `prepare`, so it already holds the row's own line format.
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &before), 0);
        const ZelmorResult result =
            RunZelmor(ZELMOR_PROGRAM,
                      {"--ini", settings, "settings", "write", "-p", pty.SlavePath()}, c.user);
        EXPECT_EQ(result.status, c.status) << result.err;
        std::string err = c.err;
        // Six is the length of "DEVICE"; the placeholder becomes the terminal's path before the
        // search.
        if (const auto at = err.find("DEVICE"); at != std::string::npos) {
            err.replace(at, 6, pty.SlavePath());
        }
        EXPECT_NE(result.err.find(err), std::string::npos) << result.err;
        // The flags and output speed must match the baseline whether the tool succeeded or
        // refused.
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    }
}

// One row of the message table. `out` is the whole of standard output, and "\x01" marks it as not
// checked. `program` lets one row run the virtual printer instead of the tool.
struct MessageCase {
    const char* what;
    std::vector<std::string> arguments; // after --ini; SETTINGS_FILE stands for a file
    int status;
    std::string err;          // a part of standard error
    std::string out = "\x01"; // standard output whole; "\x01": not checked
    std::string program = ZELMOR_PROGRAM;
};

TEST_F(Hostile, MessagesArePlainEscapedAndInTheirStream) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::string hostile = dir.file("hostile.txt");
    // The second line holds ESC, BEL and bytes that are not UTF-8. The settings line is refused,
    // and its text must come back escaped.
    WriteFile(hostile, "281,00001\n\x1b]0;owned\x07 \xff\xfe\n");
    // The name holds an ESC sequence and a trailing byte that is not valid UTF-8 on its own.
    const std::string strangeName = dir.file("bad\x1b[2Jname\xc3");
    // Same path and content as `source`, written again so this table has the file under its own
    // name.
    const std::string records = dir.file("image.rec");
    WriteFile(records, Record("\x01\x02\x03\x04"));
    // The checksum row adds the bytes 01+02+03+04 = 10 = 0x0a; its sum value 0xf6 is 0x100 - 0x0a.
    const MessageCase cases[] = {
        {"control characters and invalid UTF-8 of a settings line",
         {"settings", "send", hostile},
         1,
         ":2: not a line of number,value: \\x1b]0;owned\\x07 "
         "\\xff\\xfe\n"},
        {"a path with control characters",
         {"rom", "checksum", strangeName, "--start", "0", "--end", "3"},
         1,
         "bad\\x1b[2Jname\\xc3: No such file or directory"},
        {"--reply-timeout 1e10",
         {"firmware", "load", records, "--reply-timeout", "1e10"},
         2,
         "must be more than 0 and at most 86400 seconds, not \"1e10\""},
        {"--reply-timeout nan",
         {"firmware", "load", records, "--reply-timeout", "nan"},
         2,
         "at most 86400 seconds, not \"nan\""},
        {"--reply-timeout 0",
         {"firmware", "load", records, "--reply-timeout", "0"},
         2,
         "at most 86400 seconds, not \"0\""},
        {"--reply-timeout 86401",
         {"firmware", "load", records, "--reply-timeout", "86401"},
         2,
         "at most 86400 seconds, not \"86401\""},
        {"--reply-timeout 86400 passes",
         {"firmware", "load", records, "--reply-timeout", "86400", "-p", "/nonexistent/zelmor-tty"},
         1,
         "no such device"},
        {"--format as a code",
         {"rom", "convert", "--format", "2", records, dir.file("o.rec")},
         2,
         "--format: must be srec, ihex or bin, not \"2\""},
        {"--unit misspelt",
         {"rom", "checksum", records, "--start", "0", "--end", "3", "--unit", "bytes"},
         2,
         "--unit: must be byte, word or long, not \"bytes\""},
        {"an unknown subcommand",
         {"rom", "frobnicate"},
         2,
         "rom: no command \"frobnicate\" (convert, checksum)"},
        {"an unknown command",
         {"frobnicate"},
         2,
         "zelmor: no command \"frobnicate\" (ports, find, settings, firmware, rom)"},
        {"defaults in the help", {"rom", "checksum", "--help"}, 0, "", "\x01"},
        {"checksum data on standard output only",
         {"rom", "checksum", records, "--start", "0", "--end", "3"},
         0,
         "",
         "checksum 0x0a\nsum value 0xf6\n"},
        {"conversion messages on standard error only",
         {"rom", "convert", "--format", "bin", records, dir.file("o.rec")},
         0,
         "Conversion finished (2 records)\n",
         ""},
        {"settings on standard output, the end on standard error",
         {"settings", "receive"},
         0,
         "Finish Receive Data\n",
         "\x01"},
        {"a file output: nothing on standard output",
         {"settings", "receive", "-o", dir.file("listing.txt")},
         0,
         "Finish Receive Data\n",
         ""},
        {"the virtual printer's usage error",
         {"--no-such-option"},
         2,
         "no-such-option",
         "\x01",
         ZELMOR_PRINTER_SIM},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.arguments;
        // Only the tool takes --ini; the virtual printer gets the row's words bare.
        if (c.program == ZELMOR_PROGRAM) {
            arguments.insert(arguments.begin(), {"--ini", settings});
        }
        const ZelmorResult result = RunZelmor(c.program, arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        // A row with an empty `err` always passes this search, since an empty text is found at
        // position 0.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // Nothing raw: no ESC, BEL or byte that is not UTF-8 reaches the terminal.
        EXPECT_EQ(result.err.find_first_of("\x1b\x07\xff\xfe"), std::string::npos) << result.err;
        if (c.out != "\x01") {
            EXPECT_EQ(result.out, c.out);
        }
        // The help row is picked by its exact `what` text, so renaming that row drops these checks
        // on the defaults shown.
        if (std::string(c.what) == "defaults in the help") {
            for (const char* shown : {"(default: byte)", "(default: big)", "(default: 0)"}) {
                EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;
            }
        }
    }
}

} // namespace
