// Where the program's windows stand on the screen.
#pragma once

#include <functional>

#include <QWidget>

namespace vorlune::ui {

// Centres the window, its frame included, on the primary screen.
void CenterOnScreen(QWidget* window);

// Places a window that is not on the screen: its frame's top-left at
// `frameTopLeft`, its client area `size`, its state (minimized or not) kept.
// Only a window without a native window yet can be placed by its frame: one
// that has it (a window made minimized gets it then) would take the position
// as its client area's, and its title bar at 0, 0 would lie above the
// screen. So a native window not shown yet is given up and made anew here;
// `destroyNative` is the window's own destroy(), which QWidget keeps to its
// kind.
void PlaceHiddenWindow(QWidget* window, QPoint frameTopLeft, QSize size, const std::function<void()>& destroyNative);

}  // namespace vorlune::ui
