#include "ui/common/release_popup.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

namespace vorlune::ui {

TReleasePopup::TReleasePopup(QMenu* menu) : QObject(menu), FMenu(menu) {}

void TReleasePopup::Request(QPoint globalPos) {
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) {
        FMenu->popup(globalPos);
        return;
    }
    if (FPending) return;
    FPending = true;
    // the release may reach any widget of any window: it is watched for
    // program-wide, only while the button is down
    qApp->installEventFilter(this);
}

void TReleasePopup::Stop() {
    FPending = false;
    qApp->removeEventFilter(this);
}

bool TReleasePopup::eventFilter(QObject* watched, QEvent* event) {
    if (!FPending) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            Stop();
            if (Declined && Declined()) return false;
            // after the release has done its own work (the end of a drag)
            const QPoint at = mouse->globalPosition().toPoint();
            QTimer::singleShot(0, FMenu, [menu = FMenu, at] { menu->popup(at); });
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // a press of its own before the release came (it went to another
        // program): the old request is forgotten
        if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::RightButton)) Stop();
    }
    return false;
}

}  // namespace vorlune::ui
