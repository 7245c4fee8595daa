#pragma once

// Regular expressions (ECMAScript syntax, as std::regex takes them) for the tests' checks of
// output and logs. They are compiled in one file of their own: <regex> made each test file that
// included it take several times as long to build.

#include <string>
#include <string_view>
#include <vector>

namespace zelmor::test {

// Whether the whole of `text` matches `pattern`.
[[nodiscard]] bool MatchesWhole(std::string_view text, const std::string& pattern);

// Whether `pattern` matches somewhere in `text`.
[[nodiscard]] bool MatchesPart(std::string_view text, const std::string& pattern);

// `text` with every match of `pattern` replaced by `with`.
[[nodiscard]] std::string ReplaceAll(std::string_view text, const std::string& pattern,
                                     const std::string& with);

// Group `group` of every match of `pattern` in `text`, in order.
[[nodiscard]] std::vector<std::string> AllGroups(std::string_view text, const std::string& pattern,
                                                 int group);

} // namespace zelmor::test
