/*
 * Checks ParseWindowOptions against a table of argument lists, each giving the expected action,
 * settings path and the toolkit option left over. Each case runs in turn, and its arguments are
 * joined into one trace line so that a failure names the command line that caused it.
 */
#include "app/WindowOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelmor {
namespace {

using Action = WindowOptions::Action;

TEST(WindowOptions, CommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string ini;
        std::string toolkitOption;
    };
    const std::vector<Case> cases = {
        {{}, Action::Run, "", ""},
        {{"--ini", "a.ini"}, Action::Run, "a.ini", ""},
        {{"--ini=b.ini"}, Action::Run, "b.ini", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        // Help and version win over anything else, so that they never start the toolkit.
        {{"--bogus", "--version"}, Action::Version, "", ""},
        {{"-platform", "xcb", "--help"}, Action::Help, "", ""},
        {{"--ini", "a.ini", "--", "--help"}, Action::UsageError, "", ""},
        {{"--ini"}, Action::UsageError, "", ""},
        {{"--ini="}, Action::UsageError, "", ""},
        {{"--ini", ""}, Action::UsageError, "", ""},
        {{"--bogus"}, Action::UsageError, "", ""},
        {{"file.ini"}, Action::UsageError, "", ""},
        // Left for the toolkit, which takes its own options out before the second look.
        {{"-platform", "offscreen"}, Action::UsageError, "", "-platform"},
        {{"--style=fusion"}, Action::UsageError, "", "--style=fusion"},
    };
    for (const Case& c : cases) {
        std::string line;
        // Each argument gets a trailing space, so {"--ini", "a.ini"} traces as "--ini a.ini " and
        // the empty case traces as an empty line.
        for (const std::string& argument : c.arguments) {
            line += argument + " ";
        }
        SCOPED_TRACE(line);
        const WindowOptions options = ParseWindowOptions(c.arguments);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.iniPath, c.ini);
        // Only the last two rows expect a leftover option: "-platform offscreen" expects
        // "-platform" alone, without its value, and "--style=fusion" expects the whole text.
        EXPECT_EQ(options.maybeToolkitOption, c.toolkitOption);
        // An error text is expected exactly when the action is UsageError, so every other action
        // must leave it empty; the streamed text shows it on failure.
        EXPECT_EQ(options.error.empty(), c.action != Action::UsageError) << options.error;
    }
}

} // namespace
} // namespace zelmor
