/*
 * Turns dialog units from the templates into pixels for a given font. TemplateFont builds the
 * template's font after the face substitutions are in place; MeasureBaseUnits measures that font
 * once into BaseUnits, and the DluToPixels functions scale every coordinate by those units.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>

namespace zelmor::ui {
namespace {

// Multiply then divide with rounding to nearest, as the dialog manager does.
int MulDiv(int value, int numerator, int denominator) {
    // The product is taken in 64 bits, so a large coordinate times a base unit cannot overflow int
    // before the division.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Halves round away from zero. For example, 10 × 7 / 4 = 70 → (70 + 2) / 4 = 18, and −10 gives
    // (−70 − 2) / 4 = −18.
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

} // namespace

void InstallFontSubstitutions() {
    // The static local runs the lambda once per process, even with concurrent callers, so repeated
    // calls insert nothing twice.
    static const bool installed = [] {
        QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
        QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
        QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
        QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"));
        return true;
    }();
    (void)installed;
}

QFont TemplateFont(const char* face, int pointSize) {
    InstallFontSubstitutions();
    QFont font(QString::fromUtf8(face), pointSize);
    // Where neither the named face nor its substitute is installed, font matching falls back to a
    // sans-serif family.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

BaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 and then halving with +1 gives the rounded mean over the 52 letters. For
    // example, a width of 364 gives 14, then (14 + 1) / 2 = 7.
    return BaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int DluToPixelsX(int dlu, BaseUnits units) {
    return MulDiv(dlu, units.x, 4);
}

int DluToPixelsY(int dlu, BaseUnits units) {
    return MulDiv(dlu, units.y, 8);
}

// Both edges are converted, not the size, so controls that touch in dialog units still touch in
// pixels. With x = 7: x 3, width 3 gives left 5 and right 11, which is width 6 and meets a
// neighbour starting at 6 DLU.
QRect DluToPixels(const QRect& dlu, BaseUnits units) {
    const int left = DluToPixelsX(dlu.x(), units);
    const int top = DluToPixelsY(dlu.y(), units);
    const int right = DluToPixelsX(dlu.x() + dlu.width(), units);
    const int bottom = DluToPixelsY(dlu.y() + dlu.height(), units);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace zelmor::ui
