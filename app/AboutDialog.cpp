#include "app/AboutDialog.h"

#include "res/Strings.h"
#include "zelmor/Version.h"

namespace zelmor {
namespace {

constexpr int kStringAboutMenu = 101;

} // namespace

QString CAboutDialog::MenuItemText(Language language) {
    if (language != Language::Japanese) {
        return QStringLiteral("&About ZelmorMaintenance...");
    }
    const char* text = res::LoadStringResource(kStringAboutMenu);
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

bool CAboutDialog::OnInitDialog() {
    if (m_nLanguage != Language::Japanese) {
        setWindowTitle(QStringLiteral("About ZelmorMaintenance"));
    }
    // The template names the program; the build knows which version it is.
    SetItemText(kVersionText, ItemText(kVersionText) + " " + QString::fromLatin1(kVersion));
    return true;
}

} // namespace zelmor
