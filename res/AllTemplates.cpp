/*
 * Collects every dialog template into one static array and returns it as a span.
 */
#include "res/Templates.h"

namespace zelmor::res {

std::span<const DialogTemplate* const> AllTemplates() {
    static const DialogTemplate* const kAll[] = {
        &kTemplate100, &kTemplate102, &kTemplate200, &kTemplate201,
        &kTemplate202, &kTemplate203, &kTemplate204, &kTemplate205, &kTemplate206,
    };
    return kAll;
}

} // namespace zelmor::res
