/*
 * Parses the window program's command line. A first pass over the arguments looks only for help
 * and version. A second pass accepts nothing but --ini in two spellings. Any other argument
 * refuses the whole line, and IsToolkitOption marks the refused argument when it could be one of
 * Qt's own, so a caller can tell a mistake of ours from an option Qt has yet to take.
 * WindowHelpText returns fixed usage text.
 */
#include "app/WindowOptions.h"

#include <array>
#include <string_view>

namespace zelmor {

bool IsToolkitOption(const std::string& argument) {
    // QGuiApplication's and QApplication's own options, as their documentation lists them.
    static constexpr std::array<std::string_view, 20> kNames = {"platform",
                                                                "platformpluginpath",
                                                                "platformtheme",
                                                                "plugin",
                                                                "qwindowgeometry",
                                                                "qwindowicon",
                                                                "qwindowtitle",
                                                                "reverse",
                                                                "session",
                                                                "style",
                                                                "stylesheet",
                                                                "widgetcount",
                                                                "display",
                                                                "geometry",
                                                                "name",
                                                                "title",
                                                                "visual",
                                                                "ncols",
                                                                "cmap",
                                                                "nograb"};
    std::string_view name = argument;
    if (!name.starts_with('-')) {
        return false;
    }
    // One or two leading dashes are stripped, so "-style" and "--style" give the same name.
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    // Cuts off any "=value": "--style=fusion" becomes "style". Without '=', find returns npos and
    // the whole name stays.
    name = name.substr(0, name.find('='));
    for (const std::string_view known : kNames) {
        if (name == known) {
            return true;
        }
    }
    // Options outside the table: "dograb" must match exactly, while anything starting with
    // "qmljsdebugger" is matched by prefix.
    return name == "dograb" || name.starts_with("qmljsdebugger");
}

WindowOptions ParseWindowOptions(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // Arguments after "--" are not searched for help or version.
        if (argument == "--") {
            break;
        }
        // The first help or version wins wherever it stands, so "--bogus --help" gives Help, not
        // an error.
        if (argument == "-h" || argument == "--help") {
            return {WindowOptions::Action::Help, {}, {}, {}};
        }
        if (argument == "--version") {
            return {WindowOptions::Action::Version, {}, {}, {}};
        }
    }
    WindowOptions options;
    // A refusal carries no iniPath, only the error line.
    const auto refuse = [](std::string error) {
        return WindowOptions{WindowOptions::Action::UsageError, {}, std::move(error), {}};
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--ini") {
            // "--ini" as the last argument, or followed by an empty one, is refused. Otherwise the
            // next argument is taken as given, so "--ini -x" names the file "-x".
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                return refuse("--ini needs a FILE");
            }
            // A repeated --ini keeps the last path given.
            options.iniPath = arguments[++i];
        } else if (argument.starts_with("--ini=")) {
            // Six characters skip "--ini=". A bare "--ini=" leaves the path empty and is refused.
            options.iniPath = argument.substr(6);
            if (options.iniPath.empty()) {
                return refuse("--ini needs a FILE");
            }
        } else {
            // The first argument that is not --ini ends parsing, and later arguments are never
            // looked at.
            WindowOptions refused = refuse("unknown argument: " + argument);
            if (IsToolkitOption(argument)) {
                refused.maybeToolkitOption = argument;
            }
            return refused;
        }
    }
    // With no arguments the result is Run with an empty iniPath, which means the usual settings
    // file.
    return options;
}

std::string WindowHelpText() {
    return "Usage: zelmor-maintenance [--ini FILE]\n"
           "The maintenance window of the thermal receipt and label printer: the connection,\n"
           "the printer's settings and the firmware load.\n"
           "\n"
           "Options:\n"
           "  --ini FILE     Read and write the settings file FILE instead of the usual one\n"
           "                 (beside the program in a build tree, else\n"
           "                 $XDG_CONFIG_HOME/zelmor/ZelmorMaintenance.ini)\n"
           "  -h, --help     Show this help and end\n"
           "  --version      Show the version and end\n"
           "\n"
           "Qt's own options, such as -platform and -style, are taken as well.\n"
           "See zelmor-maintenance(1).\n";
}

} // namespace zelmor
