#pragma once

#include <QFont>
#include <QRect>

namespace zelmor::ui {

// Makes the Gothic faces that the dialog templates name resolve to the installed IPA fonts,
// which are metric-compatible with them. Idempotent.
void InstallFontSubstitutions();

// The font a template names, at its point size, after substitution.
QFont TemplateFont(const char* face, int pointSize);

// Dialog base units of a font, measured the way the dialog manager measures them: the mean
// width of A-Z a-z (rounded) and the line height, in pixels.
struct BaseUnits {
    int x = 0;
    int y = 0;
};
BaseUnits MeasureBaseUnits(const QFont& font);

// Dialog units to pixels: x × baseX / 4 and y × baseY / 8, rounded to the nearest pixel.
int DluToPixelsX(int dlu, BaseUnits units);
int DluToPixelsY(int dlu, BaseUnits units);
QRect DluToPixels(const QRect& dlu, BaseUnits units);

} // namespace zelmor::ui
