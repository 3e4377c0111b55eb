// The pictures stored with the splash, the exit confirmation and the about box.
#pragma once

#include <QPixmap>

namespace vorlune::ui {

// The whole set in the default colours.
QPixmap EntireMapPicture(int width, int height);
// A Seahorse-valley detail.
QPixmap DetailPicture(int width, int height);

}  // namespace vorlune::ui
