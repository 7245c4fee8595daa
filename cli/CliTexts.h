#pragma once

#include "platform/comm/OpenFailure.h"
#include "platform/text/Catalogue.h"
#include "platform/text/Language.h"

#include <string>
#include <string_view>

namespace zelmor::cli {

using text::CliTexts;

// The tool's texts in `language`.
[[nodiscard]] const CliTexts& TextsFor(Language language);

// `pattern` with its "%s" replaced by `value`.
[[nodiscard]] std::string Fill(std::string_view pattern, std::string_view value);

// `text` safe to show on a terminal: control characters (C0, DEL, C1) and bytes that are no
// valid UTF-8 appear as \xNN, so that text from files, settings, paths and device names can
// neither move the cursor nor ring the bell. Valid UTF-8 text, Japanese included, stays.
[[nodiscard]] std::string Printable(std::string_view text);

// The same, for a line echoed from a file: cut after `limit` bytes with its length told, so that
// a megabyte of garbage on one line does not flood the screen.
[[nodiscard]] std::string PrintableLine(std::string_view text, std::size_t limit = 200);

// `text` as a JSON string, quotes included, for every JSON the tool writes: always valid UTF-8
// (a byte of no character becomes the text \xNN, as messages show it), controls as \u escapes.
[[nodiscard]] std::string JsonString(std::string_view text);

// The cause of a failed open in words, as the window's detail text has it: "no such device",
// "permission denied (join group dialout)" and so on.
[[nodiscard]] std::string OpenCauseText(const CliTexts& texts, const comm::OpenFailure& failure,
                                        bool parallel = false);

} // namespace zelmor::cli
