// Every file option of every command against every kind of bad file. The options come from the
// program's own table (zelmor --file-options), so a new option is in the matrix as soon as the
// program knows it. Each cell must end with a failure naming the path and the cause (where the
// kind is a fault for that option), leave every other file as it was, end within seconds, and
// end within a second of Ctrl-C.

#include "tests/cli/CliFixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace zelmor::test;
namespace fs = std::filesystem;

namespace {

struct FileOption {
    std::string command; // "settings send"; empty for the program's own options
    std::string option;  // "--trace", or a positional's name ("IMAGE")
    bool output = false;
    bool inPlace = false; // an output that may replace the input it copies
    bool perPort = false; // an output whose name may hold {port}
};

bool Positional(const FileOption& option) {
    return option.option.front() != '-';
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::vector<FileOption> ProgramFileOptions() {
    const ZelmorResult listed = RunZelmor(ZELMOR_PROGRAM, {"--file-options"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<FileOption> options;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) {
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) {
            ADD_FAILURE() << "not a line of the table: " << line;
            continue;
        }
        const auto tab3 = line.find('\t', tab2 + 1);
        const std::string role = line.substr(tab2 + 1, tab3 - tab2 - 1);
        const bool perPort = tab3 != std::string::npos && line.substr(tab3 + 1) == "{port}";
        options.push_back(FileOption{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1),
                                     role != "input", role == "in-place", perPort});
    }
    return options;
}

// The kinds of bad file, each put where the option's file goes.
enum class Kind {
    Missing, // an input that is not there; an output in a folder that is not there
    Directory,
    Fifo,        // a FIFO nobody writes or reads
    LinkToOther, // a link to another file of the same command
    PlantedTemp, // links planted under the names a writer might take beside the file
    Device,      // /dev/null
    Full,        // /dev/full
    Unreadable,  // mode 000 (an output: in a folder of mode 555)
    Empty,
    TooLarge,    // a sparse file of 5 GiB
    CrOnly,      // lines ended by CR alone
    SameAsOther, // the very path of another file of the same command
};

constexpr Kind kKinds[] = {Kind::Missing,     Kind::Directory, Kind::Fifo,   Kind::LinkToOther,
                           Kind::PlantedTemp, Kind::Device,    Kind::Full,   Kind::Unreadable,
                           Kind::Empty,       Kind::TooLarge,  Kind::CrOnly, Kind::SameAsOther};

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Missing:
        return "missing";
    case Kind::Directory:
        return "directory";
    case Kind::Fifo:
        return "FIFO";
    case Kind::LinkToOther:
        return "link to another file";
    case Kind::PlantedTemp:
        return "planted temporary name";
    case Kind::Device:
        return "device";
    case Kind::Full:
        return "/dev/full";
    case Kind::Unreadable:
        return "unreadable";
    case Kind::Empty:
        return "empty";
    case Kind::TooLarge:
        return "over the size limit";
    case Kind::CrOnly:
        return "CR-only";
    case Kind::SameAsOther:
        return "same file as another";
    }
    return "?";
}

// The cause the message must give, or nothing when the kind is no fault for the option (a new
// output, an empty listing, CR line ends): then only the files and the time are checked.
std::optional<std::string> ExpectedCause(Kind kind, bool output) {
    switch (kind) {
    case Kind::Missing:
        return "No such file or directory";
    case Kind::Directory:
        return output ? "Is a directory" : "not a regular file";
    case Kind::Fifo:
    case Kind::Device:
    case Kind::Full:
        return "not a regular file";
    case Kind::LinkToOther:
    case Kind::SameAsOther:
        return "the same file as";
    case Kind::Unreadable:
        return "Permission denied";
    case Kind::TooLarge:
        return output ? std::nullopt : std::optional<std::string>("too large");
    case Kind::PlantedTemp:
    case Kind::Empty:
    case Kind::CrOnly:
        return std::nullopt;
    }
    return std::nullopt;
}

// A device node of the test's own (the null device, or with minor 7 the full one), so that a
// broken guard replaces it and never the system's. Without the right to make one (not root),
// the system's device, which such a user cannot replace.
std::string DeviceNode(const std::string& path, unsigned minor) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        return path;
    }
    return minor == 7 ? "/dev/full" : "/dev/null";
}

// What a folder holds: every entry with its kind, mode and contents (links by their target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path path = it->path();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        std::string what = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            what += " -> " + fs::read_symlink(path, error).string();
        } else if (S_ISREG(st.st_mode)) {
            what += " size " + std::to_string(st.st_size);
            if (st.st_size < (1 << 22)) {
                what += " " + std::to_string(std::hash<std::string>{}(ReadFile(path.string())));
            }
        }
        entries[fs::relative(path, folder).string()] = what;
    }
    return entries;
}

class FileMatrix : public CliFixture {
protected:
    void SetUp() override {
        // COM1 is a device that is not there: a command whose files pass goes on to fail at
        // the connection, after every file was checked.
        settings = dir.file("ZelmorMaintenance.ini");
        WriteFile(settings, "[PortDevices]\nCOM1=/nonexistent/zelmor-tty\n[InitialConnect]\n"
                            "Language=1\nPORT____=COM1\nBAUDRATE=19200\n");
        WriteFile(dir.file("listing.txt"), "281,00020\n016,00001\n");
        WriteFile(dir.file("image.bin"), std::string(300, '\x5A'));
        const ZelmorResult made = Run(settings, {"rom", "convert", "--format", "bin",
                                                 dir.file("image.bin"), dir.file("records.rec")});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // A good file for every input a command needs.
    std::string GoodInput(const FileOption& option) const {
        if (option.command == "settings send") {
            return dir.file("listing.txt");
        }
        if (option.command == "rom checksum") {
            return dir.file("records.rec");
        }
        return dir.file("image.bin");
    }

    // The command's words with a good file for each of its positionals, `cell` aside, and the
    // options it needs besides.
    std::vector<std::string>
    CommandLine(const FileOption& cell, const std::string& path,
                const std::vector<FileOption>& table,
                const std::vector<std::pair<FileOption, std::string>>& extra) const {
        std::vector<std::string> words{"--ini", cell.option == "--ini" ? path : settings};
        const std::string command = CommandOf(cell);
        for (const std::string& word : Words(command)) {
            words.push_back(word);
        }
        for (const FileOption& option : table) {
            if (option.command == command && Positional(option)) {
                if (option.option == cell.option) {
                    words.push_back(path);
                } else {
                    const auto given = std::find_if(extra.begin(), extra.end(), [&](const auto& e) {
                        return e.first.option == option.option;
                    });
                    words.push_back(given != extra.end() ? given->second
                                                         : (option.output ? dir.file("out.rec")
                                                                          : GoodInput(option)));
                }
            }
        }
        const auto add = [&](const std::string& option, const std::string& value) {
            words.push_back(option);
            words.push_back(value);
            // The options that another option needs.
            if (option == "--write") {
                words.insert(words.end(), {"--at", "10"});
            }
        };
        if (!Positional(cell) && cell.option != "--ini") {
            add(cell.option, path);
        }
        for (const auto& [option, value] : extra) {
            if (!Positional(option) && option.option != "--ini") {
                add(option.option, value);
            }
        }
        if (command == "rom convert") {
            words.insert(words.end(), {"--format", "bin"});
        } else if (command == "rom checksum") {
            words.insert(words.end(), {"--start", "0", "--end", "3"});
        } else if (command.starts_with("settings") || command.starts_with("firmware")) {
            words.insert(words.end(), {"-p", "COM1"});
        }
        return words;
    }

    // The command a cell runs: the settings file's cells run a printer command.
    static std::string CommandOf(const FileOption& cell) {
        return cell.command.empty() ? "settings receive" : cell.command;
    }

    // The file that the kinds naming one file twice name again: for an output the settings
    // file (every command reads one), for an input the command's first plain output.
    static std::optional<FileOption> Partner(const FileOption& cell,
                                             const std::vector<FileOption>& table) {
        if (cell.output) {
            return FileOption{"", "--ini", false, false};
        }
        for (const FileOption& option : table) {
            if (option.command == CommandOf(cell) && option.output && !option.inPlace) {
                return option;
            }
        }
        return std::nullopt;
    }

    std::string settings;
};

TEST_F(FileMatrix, EveryFileOptionRefusesEveryBadFileAndChangesNothingElse) {
    const std::vector<FileOption> table = ProgramFileOptions();
    ASSERT_GE(table.size(), 10u) << "the program lists fewer file options than it has";
    ASSERT_NE(std::find_if(table.begin(), table.end(),
                           [](const FileOption& option) { return option.perPort; }),
              table.end())
        << "no output is named per port";
    int cells = 0;
    // An output named per port is tried as one file and as a pattern whose port's file is the
    // bad one (-p COM1: file-{port} is file-COM1).
    const std::string portFile = "file-COM1";
    for (const FileOption& cell : table) {
        for (const Kind kind : kKinds) {
            for (const bool perPort : {false, true}) {
                if (perPort && !cell.perPort) {
                    continue;
                }
                const std::string base = perPort ? portFile : "file";
                const std::string name = (cell.command.empty() ? "" : cell.command + " ") +
                                         cell.option + (perPort ? " {port}" : "") + " × " +
                                         KindName(kind);
                SCOPED_TRACE(name);
                if (kind == Kind::PlantedTemp && !cell.output) {
                    continue; // nothing is written beside an input
                }
                const fs::path cellDir = dir.path() / ("cell" + std::to_string(cells++));
                fs::create_directory(cellDir);
                std::string path = (cellDir / base).string();
                std::vector<std::pair<FileOption, std::string>> extra;
                std::string victim;
                std::string other;
                switch (kind) {
                case Kind::Missing:
                    path = cell.output ? (cellDir / "no-folder" / base).string() : path;
                    break;
                case Kind::Directory:
                    fs::create_directory(path);
                    break;
                case Kind::Fifo:
                    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                    break;
                case Kind::LinkToOther:
                case Kind::SameAsOther: {
                    const std::optional<FileOption> partner = Partner(cell, table);
                    if (!partner) {
                        continue; // the command has no other file of the other role
                    }
                    other = (cellDir / (kind == Kind::SameAsOther ? base : "other")).string();
                    WriteFile(other, partner->option == "--ini"
                                         ? "[PortDevices]\nCOM1=/nonexistent/zelmor-tty\n"
                                           "[InitialConnect]\nLanguage=1\nPORT____=COM1\n"
                                         : "an earlier output\n");
                    if (kind == Kind::LinkToOther) {
                        fs::create_symlink(other, path);
                    } else {
                        path = other;
                    }
                    if (partner->option != "--ini") {
                        extra.emplace_back(*partner, other);
                    }
                    break;
                }
                case Kind::PlantedTemp:
                    victim = (cellDir / "victim").string();
                    WriteFile(victim, "victim");
                    for (const std::string& planted :
                         {base + ".zelmor-new", "." + base + ".XXXXXX", "." + base + ".tmp"}) {
                        fs::create_symlink(victim, cellDir / planted);
                    }
                    break;
                case Kind::Device:
                    path = DeviceNode(path, 3);
                    break;
                case Kind::Full:
                    path = DeviceNode(path, 7);
                    break;
                case Kind::Unreadable:
                    if (cell.output) {
                        fs::create_directory(cellDir / "locked");
                        ::chmod((cellDir / "locked").c_str(), 0555);
                        path = (cellDir / "locked" / base).string();
                    } else {
                        WriteFile(path, ReadFile(GoodInput(cell)));
                        ::chmod(path.c_str(), 0);
                    }
                    break;
                case Kind::Empty:
                    WriteFile(path, "");
                    break;
                case Kind::TooLarge:
                    WriteFile(path, "");
                    fs::resize_file(path, 5ull << 30);
                    break;
                case Kind::CrOnly:
                    WriteFile(path, cell.option == "--ini"
                                        ? "[PortDevices]\rCOM1=/nonexistent/zelmor-cr\r"
                                          "[InitialConnect]\rLanguage=1\rPORT____=COM1\r"
                                        : "281,00020\r016,00001\r");
                    break;
                }
                std::string given = path;
                if (perPort) {
                    const auto at = path.rfind(portFile);
                    if (at == std::string::npos) {
                        continue; // the system's device in place of one of the test's own
                    }
                    given.replace(at, portFile.size(), "file-{port}");
                }
                std::vector<std::string> words = CommandLine(cell, given, table, extra);
                if (!other.empty() && cell.output) {
                    words[1] = other; // the settings file is the other file
                }
                const auto before = Snapshot(dir.path());
                // Root reads and writes whatever a mode says: bound by the modes, it meets them.
                const ZelmorProcess::User user = kind == Kind::Unreadable
                                                     ? ZelmorProcess::User::BoundByModes
                                                     : ZelmorProcess::User::Same;

                ZelmorProcess process(ZELMOR_PROGRAM, words, user);
                ASSERT_TRUE(process.Started());
                const ZelmorResult result = process.Wait(std::chrono::seconds(5));
                EXPECT_TRUE(result.ended) << "did not end within 5 s";

                const std::optional<std::string> cause = ExpectedCause(kind, cell.output);
                if (cause) {
                    EXPECT_NE(result.status, 0) << result.err;
                    EXPECT_NE(result.err.find(path), std::string::npos)
                        << "the message names no path: " << result.err;
                    EXPECT_NE(result.err.find(*cause), std::string::npos)
                        << "the message gives no cause \"" << *cause << "\": " << result.err;
                }
                auto after = Snapshot(dir.path());
                if (!cause) {
                    // The command may succeed: its outputs (the cell's own, the default one of a
                    // positional) may come into being; nothing else may change.
                    auto expected = before;
                    for (const std::string& own :
                         {fs::relative(path, dir.path()).string(), std::string("out.rec")}) {
                        after.erase(own);
                        expected.erase(own);
                    }
                    EXPECT_EQ(after, expected);
                } else {
                    EXPECT_EQ(after, before);
                }
                if (kind == Kind::CrOnly && cell.option == "--ini") {
                    // Read line by line: the printer command goes to the port's device it maps.
                    EXPECT_NE(result.err.find("/nonexistent/zelmor-cr"), std::string::npos)
                        << result.err;
                }
                if (!victim.empty()) {
                    EXPECT_EQ(ReadFile(victim), "victim");
                }

                // The same again, stopped at once: it ends within a second of Ctrl-C.
                ZelmorProcess stopped(ZELMOR_PROGRAM, words, user);
                ASSERT_TRUE(stopped.Started());
                stopped.Signal(SIGINT);
                const ZelmorResult end = stopped.Wait(std::chrono::seconds(1));
                EXPECT_TRUE(end.ended) << "still running a second after SIGINT";
                ::chmod((cellDir / "locked").c_str(), 0755);
                fs::remove_all(cellDir);
                fs::remove(dir.file("out.rec"));
            }
        }
    }
}

} // namespace
