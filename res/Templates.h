#pragma once

#include "res/DialogTemplate.h"

#include <span>

namespace zelmor::res {

// One object per template file; each lives in its own translation unit.
extern const DialogTemplate kTemplate202;

// Every template that the program carries.
std::span<const DialogTemplate* const> AllTemplates();

} // namespace zelmor::res
