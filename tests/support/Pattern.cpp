/*
 * Thin wrappers over std::regex in its default ECMAScript grammar; each call compiles its pattern
 * anew, so a malformed pattern throws std::regex_error from whichever call uses it.
 */
#include "tests/support/Pattern.h"

#include <regex>

namespace zelmor::test {

bool MatchesWhole(std::string_view text, const std::string& pattern) {
    return std::regex_match(text.begin(), text.end(), std::regex(pattern));
}

bool MatchesPart(std::string_view text, const std::string& pattern) {
    return std::regex_search(text.begin(), text.end(), std::regex(pattern));
}

std::string ReplaceAll(std::string_view text, const std::string& pattern, const std::string& with) {
    return std::regex_replace(std::string(text), std::regex(pattern), with);
}

std::vector<std::string> AllGroups(std::string_view text, const std::string& pattern, int group) {
    std::vector<std::string> groups;
    // std::sregex_iterator walks std::string iterators, and its matches point into this copy,
    // which must outlive the loop.
    const std::string owned(text);
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(owned.begin(), owned.end(), expression);
         it != std::sregex_iterator(); ++it) {
        groups.push_back((*it)[group]);
    }
    return groups;
}

} // namespace zelmor::test
