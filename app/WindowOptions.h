#pragma once

#include <string>
#include <vector>

namespace zelmor {

// What the window program's command line asks for.
struct WindowOptions {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::string iniPath; // --ini FILE; empty for the usual settings file
    std::string error;   // for UsageError: what was wrong, in one line
    // For UsageError: the argument that could be one of Qt's own options, which the toolkit
    // takes out of the command line when it starts; empty when the error is surely ours.
    std::string maybeToolkitOption;
};

// Parses the arguments after the program's name. Qt's own options (-platform, -style, ...)
// must have been taken out already; --help and --version win over everything else, so that
// they work even beside an argument that Qt would take.
[[nodiscard]] WindowOptions ParseWindowOptions(const std::vector<std::string>& arguments);

// True for the names of the options that Qt takes itself (with one dash or two).
[[nodiscard]] bool IsToolkitOption(const std::string& argument);

// The text of --help.
[[nodiscard]] std::string WindowHelpText();

} // namespace zelmor
