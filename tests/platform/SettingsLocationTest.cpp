/*
 * Tests where the settings file is read from and written to. LocateSettings takes the program's
 * folder, an --ini path and an environment lookup, and returns a SettingsLocation. Its path is the
 * user's file, its presetPath is a preset found through XDG_CONFIG_DIRS, and makeFolder says
 * whether missing folders are made on save. A marker file beside the program switches from keeping
 * the file there to the XDG rules. ReadPath reads the preset until anything is at the user's path.
 * A ProfileFile built from a location saves only to path and makes missing folders with mode 0700.
 */
#include "platform/profile/SettingsLocation.h"

#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace zelmor::profile {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// An environment of exactly the variables given; "@" in a value stands for the test's folder.
EnvironmentLookup Environment(std::map<std::string, std::string> variables,
                              const std::string& root) {
    // Every '@' is replaced by the test's folder before the lookup is built, so cases need not
    // know where that folder is.
    for (auto& [name, value] : variables) {
        for (std::size_t at = value.find('@'); at != std::string::npos; at = value.find('@')) {
            value.replace(at, 1, root);
        }
    }
    // The map is captured by value and any name not given reads as unset, so the real process
    // environment never leaks into a case.
    return [variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// Lays out folder/zelmor/<settings file>, the place LocateSettings checks under each
// XDG_CONFIG_DIRS entry.
void MakePreset(const std::string& folder, const std::string& text) {
    fs::create_directories(fs::path(folder) / "zelmor");
    WriteFile((fs::path(folder) / "zelmor" / kSettingsFileName).string(), text);
}

TEST(SettingsLocation, WhereTheFileIsReadAndWritten) {
    struct Case {
        const char* name;
        bool installed;
        const char* ini;
        std::map<std::string, std::string> environment;
        std::vector<const char*> presetFolders; // under the test's folder
        const char* path;                       // "@" the test's folder, "" none
        const char* preset;
    };
    // In the XDG_CONFIG_DIRS case, "relative" has a preset but is skipped for not being absolute,
    // and "@/none" has none. "@/b" is the first with one, so "@/c" is never reached.
    const std::vector<Case> cases = {
        {"a build tree keeps the file beside the program, whatever XDG says",
         false,
         "",
         {{"XDG_CONFIG_HOME", "@/cfg"}, {"HOME", "@/home"}, {"XDG_CONFIG_DIRS", "@/etc"}},
         {"etc"},
         "@/bin/ZelmorMaintenance.ini",
         ""},
        {"--ini wins over the build tree's rule", false, "@/mine.ini", {}, {}, "@/mine.ini", ""},
        {"--ini wins over the installed rule and its preset",
         true,
         "@/mine.ini",
         {{"XDG_CONFIG_HOME", "@/cfg"}, {"XDG_CONFIG_DIRS", "@/etc"}},
         {"etc"},
         "@/mine.ini",
         ""},
        {"installed: XDG_CONFIG_HOME",
         true,
         "",
         {{"XDG_CONFIG_HOME", "@/cfg"}, {"HOME", "@/home"}},
         {},
         "@/cfg/zelmor/ZelmorMaintenance.ini",
         ""},
        {"installed: HOME/.config when XDG_CONFIG_HOME is unset",
         true,
         "",
         {{"HOME", "@/home"}},
         {},
         "@/home/.config/zelmor/ZelmorMaintenance.ini",
         ""},
        {"installed: an empty XDG_CONFIG_HOME counts as unset",
         true,
         "",
         {{"XDG_CONFIG_HOME", ""}, {"HOME", "@/home"}},
         {},
         "@/home/.config/zelmor/ZelmorMaintenance.ini",
         ""},
        {"installed: a relative XDG_CONFIG_HOME is ignored",
         true,
         "",
         {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "@/home"}},
         {},
         "@/home/.config/zelmor/ZelmorMaintenance.ini",
         ""},
        {"installed: without any home folder there is no file to write", true, "", {}, {}, "", ""},
        {"installed: the first folder of XDG_CONFIG_DIRS that has a preset",
         true,
         "",
         {{"XDG_CONFIG_HOME", "@/cfg"}, {"XDG_CONFIG_DIRS", "relative:@/none:@/b:@/c"}},
         {"relative", "b", "c"},
         "@/cfg/zelmor/ZelmorMaintenance.ini",
         "@/b/zelmor/ZelmorMaintenance.ini"},
        {"installed: no preset in any folder",
         true,
         "",
         {{"XDG_CONFIG_HOME", "@/cfg"}, {"XDG_CONFIG_DIRS", "@/none"}},
         {},
         "@/cfg/zelmor/ZelmorMaintenance.ini",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.path().string();
        const auto expand = [&root](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
                text.replace(at, 1, root);
            }
            return text;
        };
        // The bin folder stands for the program's folder in every case.
        fs::create_directories(dir.path() / "bin");
        if (c.installed) {
            // The marker file alone turns the program into an installed one.
            WriteFile(dir.file("bin/zelmor-installed"), "");
        }
        for (const char* folder : c.presetFolders) {
            MakePreset(dir.file(folder), "[PortDevices]\nCOM1=/dev/ttyUSB0\n");
        }
        // From the test's folder, where a relative entry of XDG_CONFIG_DIRS would find a preset.
        const fs::path before = fs::current_path();
        // The working directory becomes the test's folder so a relative XDG_CONFIG_DIRS entry
        // would really resolve to a preset. It is put back straight after the call, before any
        // expectation runs.
        fs::current_path(dir.path());
        const SettingsLocation location =
            LocateSettings(dir.file("bin"), expand(c.ini), Environment(c.environment, root));
        fs::current_path(before);
        EXPECT_EQ(location.path, expand(c.path));
        EXPECT_EQ(location.presetPath, expand(c.preset));
        // Folders are made only for an installed program without --ini; an --ini path or a build
        // tree's folder is used as it stands.
        EXPECT_EQ(location.makeFolder, c.installed && std::string(c.ini).empty());
    }
}

// The machine's default preset folder comes from the process environment alone, so that an
// injected environment never reaches the real /etc/xdg (where an installed package may keep an
// administrator's preset).
TEST(SettingsLocation, TheProcessEnvironmentSuppliesTheSystemPresetFolder) {
    // The caller's value is saved so it can be restored and later tests in this process see it
    // unchanged.
    const char* saved = std::getenv("XDG_CONFIG_DIRS");
    const std::optional<std::string> before =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    // Unset and empty both fall back to /etc/xdg.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value == nullptr) {
            ::unsetenv("XDG_CONFIG_DIRS");
        } else {
            ::setenv("XDG_CONFIG_DIRS", value, 1);
        }
        EXPECT_EQ(ProcessEnvironment()("XDG_CONFIG_DIRS"), std::optional<std::string>("/etc/xdg"));
    }
    ::setenv("XDG_CONFIG_DIRS", "/opt/presets", 1);
    // A value that is set passes through as it is.
    EXPECT_EQ(ProcessEnvironment()("XDG_CONFIG_DIRS"), std::optional<std::string>("/opt/presets"));
    if (before) {
        ::setenv("XDG_CONFIG_DIRS", before->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_DIRS");
    }
}

TEST(SettingsLocation, TheMarkerDecidesNotWhetherTheFolderIsWritable) {
    // The test's folder is writable in both runs; only the marker differs.
    TempDir dir;
    // HOME points under the test's folder, so the installed rule resolves to home/.config/zelmor.
    const EnvironmentLookup environment = Environment({{"HOME", "@/home"}}, dir.path().string());
    EXPECT_EQ(LocateSettings(dir.path().string(), "", environment).path,
              dir.file("ZelmorMaintenance.ini"));
    WriteFile(dir.file(kInstalledMarkerName), "");
    // Only the marker was added, and the file moved from the program's folder to the home
    // configuration folder.
    EXPECT_EQ(LocateSettings(dir.path().string(), "", environment).path,
              dir.file("home/.config/zelmor/ZelmorMaintenance.ini"));
}

TEST(SettingsLocation, ThePresetIsReadUntilTheUserHasAFile) {
    TempDir dir;
    // The location is built by hand, with makeFolder true, to test ReadPath on its own.
    const SettingsLocation location{dir.file("cfg/zelmor/ZelmorMaintenance.ini"),
                                    dir.file("etc/zelmor/ZelmorMaintenance.ini"), true};
    EXPECT_EQ(location.ReadPath(), location.path) << "no preset file yet";
    MakePreset(dir.file("etc"), "x");
    // There is no user file yet, so the preset is read.
    EXPECT_EQ(location.ReadPath(), location.presetPath);
    fs::create_directories(dir.path() / "cfg/zelmor");
    // A link to nowhere is the user's file too: reading it fails with its cause, rather than the
    // preset's values standing in for the user's.
    fs::create_symlink(dir.file("gone.ini"), location.path);
    EXPECT_EQ(location.ReadPath(), location.path) << "a dangling link";
    fs::remove(location.path);
    WriteFile(location.path, "");
    // Any file at path, even an empty one, takes over from the preset.
    EXPECT_EQ(location.ReadPath(), location.path) << "even an empty user file wins";
}

TEST(SettingsLocation, TheFirstSaveWritesTheUsersFileFromThePresetAndLeavesThePreset) {
    TempDir dir;
    const std::string preset = "; the site's adapters\n[PortDevices]\nCOM1=/dev/serial/by-id/a\n"
                               "[InitialConnect]\nLanguage=1\n";
    MakePreset(dir.file("etc"), preset);
    const SettingsLocation location{dir.file("cfg/zelmor/ZelmorMaintenance.ini"),
                                    dir.file("etc/zelmor/ZelmorMaintenance.ini"), true};

    // The user's file is missing, so the construction reads the preset.
    ProfileFile file(location);
    EXPECT_EQ(file.Find("PortDevices", "COM1"), "/dev/serial/by-id/a");
    ASSERT_TRUE(file.Write("InitialConnect", "PORT____", "COM1"));
    const FileFailure saved = file.Save();
    // Save makes cfg and cfg/zelmor and writes the preset's text, with its comment line, plus the
    // new key at the end of its section.
    ASSERT_FALSE(saved) << saved.Text();

    EXPECT_EQ(ReadFile(location.presetPath), preset) << "nothing is written to the preset";
    EXPECT_EQ(ReadFile(location.path), "; the site's adapters\n[PortDevices]\n"
                                       "COM1=/dev/serial/by-id/a\n[InitialConnect]\nLanguage=1\n"
                                       "PORT____=COM1\n");
    // Both folders were missing; the configuration folder is the user's alone.
    for (const char* folder : {"cfg", "cfg/zelmor"}) {
        // Only the permission bits are compared; each folder made must be exactly 0700.
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    // From now on the user's file is read, and a later change of the preset does not matter.
    MakePreset(dir.file("etc"), "[PortDevices]\nCOM1=/dev/ttyS3\n");
    // A fresh ProfileFile reads the user's file now, so the preset's new COM1 is not seen.
    EXPECT_EQ(ProfileFile(location).Find("PortDevices", "COM1"), "/dev/serial/by-id/a");
}

TEST(SettingsLocation, ASaveWithoutAFolderFailsWithItsCause) {
    struct Case {
        const char* name;
        std::string path;
        const char* cause;
    };
    // Not even root may make a folder in /proc.
    const std::vector<Case> cases = {
        {"no home folder", "", "neither XDG_CONFIG_HOME nor HOME"},
        {"a folder that cannot be made", "/proc/zelmor-none/zelmor/ZelmorMaintenance.ini",
         "cannot make the folder /proc/zelmor-none: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty path with makeFolder set means no home folder could be found.
        ProfileFile file(SettingsLocation{c.path, "", true});
        ASSERT_TRUE(file.Write("InitialConnect", "PORT____", "COM1"));
        const FileFailure saved = file.Save();
        // A failure is true when the save failed. Only its leading text is checked, since the
        // cause after ": " comes from the system.
        EXPECT_TRUE(saved);
        EXPECT_NE(saved.Text().find(c.cause), std::string::npos) << saved.Text();
    }
}

} // namespace
} // namespace zelmor::profile
