#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zelmor::profile {

// The name of the settings file, in every mode.
inline constexpr const char* kSettingsFileName = "ZelmorMaintenance.ini";

// The file that an install puts beside the executables. Its presence, not the permissions of
// the folder (root may write anywhere) nor the folder's path (a package unpacked into a test
// folder must behave as installed), says that the settings live in the user's configuration
// folder rather than beside the program.
inline constexpr const char* kInstalledMarkerName = "zelmor-installed";

// Where the settings file is read and written.
struct SettingsLocation {
    // The file that saves replace, and that is read whenever it exists.
    std::string path;
    // Read, never written, while `path` does not exist: an administrator's preset. The first
    // save then writes `path` from the preset's lines. Empty when there is none.
    std::string presetPath;
    // The folders up to `path` are made (for the user alone) by the first save.
    bool makeFolder = false;

    // The file a reader opens now: `path` when it exists, else the preset when there is one.
    [[nodiscard]] std::string ReadPath() const;
};

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment; HOME falls back to the password database's home folder, and
// XDG_CONFIG_DIRS, unset or empty, is /etc/xdg. Every other lookup reads no machine default, so
// that a test's environment alone decides.
[[nodiscard]] EnvironmentLookup ProcessEnvironment();

// Where the settings file lives for a program in `executableDir`:
// - `iniOverride` (the --ini option) when given: read and written there, nothing else;
// - without the installed marker beside the program: `executableDir`/ZelmorMaintenance.ini;
// - installed: $XDG_CONFIG_HOME/zelmor/ZelmorMaintenance.ini ($HOME/.config when unset, empty
//   or not absolute), with the preset from the first folder of $XDG_CONFIG_DIRS (entries that
//   are not absolute are skipped; ProcessEnvironment supplies /etc/xdg) that holds
//   zelmor/ZelmorMaintenance.ini. Without any home folder `path` stays empty, so that a save
//   fails with its cause rather than writing somewhere unexpected.
[[nodiscard]] SettingsLocation LocateSettings(const std::string& executableDir,
                                              const std::string& iniOverride,
                                              const EnvironmentLookup& environment);

} // namespace zelmor::profile
