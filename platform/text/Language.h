#pragma once

namespace zelmor {

// The language of every text the program shows.
enum class Language { Japanese, English };

// The settings file's "Language" key: 0 is Japanese, any other number English.
[[nodiscard]] constexpr Language LanguageFromCode(int code) {
    return code == 0 ? Language::Japanese : Language::English;
}

} // namespace zelmor
