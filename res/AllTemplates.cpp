#include "res/Templates.h"

namespace zelmor::res {

std::span<const DialogTemplate* const> AllTemplates() {
    static const DialogTemplate* const kAll[] = {&kTemplate202};
    return kAll;
}

} // namespace zelmor::res
