/*
 * Finds a template by id by scanning AllTemplates in order; the first match wins, else nullptr.
 */
#include "res/DialogTemplate.h"
#include "res/Templates.h"

namespace zelmor::res {

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate* t : AllTemplates()) {
        if (t->id == id) {
            return t;
        }
    }
    return nullptr;
}

} // namespace zelmor::res
