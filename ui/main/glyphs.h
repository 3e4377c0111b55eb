// The 16 x 16 glyphs of the speed buttons, drawn at run time.
#pragma once

#include <QIcon>

namespace vorlune::ui {

// `name` is the speed button's name without "SpeedButton" ("ZoomIn", ...).
// Glyphs with a second glyph for the disabled state carry it in the icon's
// Disabled mode.
QIcon SpeedButtonGlyph(const QString& name);

}  // namespace vorlune::ui
