#include "ui/common/placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace vorlune::ui {

void CenterOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // move() places the frame: the frame's rectangle is centred (before the
    // window is first shown it is the window's own)
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->geometry().center());
    window->move(frame.topLeft());
}

void PlaceHiddenWindow(QWidget* window, QPoint frameTopLeft, QSize size, const std::function<void()>& destroyNative) {
    const Qt::WindowStates state = window->windowState();
    if (window->testAttribute(Qt::WA_WState_Created) && !window->isVisible()) {
        if (state != Qt::WindowNoState) window->setWindowState(Qt::WindowNoState);
        destroyNative();
    }
    window->move(frameTopLeft);  // without a native window: the frame's place
    window->resize(size);
    if (window->windowState() != state) window->setWindowState(state);
}

}  // namespace vorlune::ui
