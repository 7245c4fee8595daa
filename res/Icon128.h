#pragma once

#include <cstddef>

namespace zelmor::res {

// The program's icon: a receipt printer with a printed slip, 32 x 32 pixels in XPM form,
// so that a toolkit pixmap can be built straight from the array.
extern const char* const kIcon128Xpm[];

// Lines in kIcon128Xpm: the header, one per colour, one per pixel row.
extern const std::size_t kIcon128XpmLineCount;

} // namespace zelmor::res
