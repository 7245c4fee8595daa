#pragma once

#include "res/DialogTemplate.h"

#include <span>

namespace zelmor::res {

// One object per template file; each lives in its own translation unit.
extern const DialogTemplate kTemplate100;
extern const DialogTemplate kTemplate102;
extern const DialogTemplate kTemplate200;
extern const DialogTemplate kTemplate201;
extern const DialogTemplate kTemplate202;
extern const DialogTemplate kTemplate203;
extern const DialogTemplate kTemplate204;
extern const DialogTemplate kTemplate205;
extern const DialogTemplate kTemplate206;

// Every template that the program carries.
std::span<const DialogTemplate* const> AllTemplates();

} // namespace zelmor::res
