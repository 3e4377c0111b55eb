#include "ui/common/placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace vorlune::ui {

void CenterOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // move() places the frame: the frame's rectangle is centred. Before the
    // window is first shown its frame is not known; its parent window's,
    // on the screen already, stands for it.
    QRect frame = window->frameGeometry();
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (frame == window->geometry() && parent && parent->isVisible()) {
        const QRect client = parent->geometry();
        const QRect outer = parent->frameGeometry();
        frame.adjust(outer.left() - client.left(), outer.top() - client.top(), outer.right() - client.right(),
                     outer.bottom() - client.bottom());
    }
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
