#include "app/AboutDialog.h"

#include "zelmor/Version.h"

namespace zelmor {

bool CAboutDialog::OnInitDialog() {
    // The template names the program; the build knows which version it is.
    SetItemText(kVersionText, ItemText(kVersionText) + " " + QString::fromLatin1(kVersion));
    return true;
}

} // namespace zelmor
