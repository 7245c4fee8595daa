#pragma once

namespace zelmor::res {

// The text of string resource `id` (UTF-8), or nullptr when the program carries no such string.
[[nodiscard]] const char* LoadStringResource(int id);

} // namespace zelmor::res
