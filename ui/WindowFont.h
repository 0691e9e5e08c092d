#pragma once

#include <QFont>

// The dialog font of the window layouts: 8 points at 96 dots per inch. The
// narrower families come first so that the captions fit their controls.
inline QFont WindowFont(const QFont& base) {
    QFont font = base;
    font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Liberation Sans", "Arial",
                      "DejaVu Sans Condensed", "DejaVu Sans"});
    font.setPixelSize(11);
    return font;
}
