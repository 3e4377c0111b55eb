/*
 * Builds a frameless window of fixed size with a raised panel that carries two pictures and the
 * title, version and notice labels, then centres it on the primary screen. The constructor also
 * starts a timer whose timeout deletes the window. The object must therefore be created with new,
 * and its creator must not use the pointer once the timer may have fired.
 */
#include "app/form_splash.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/common/labels.h"
#include "ui/common/pictures.h"

namespace vorlune::ui {

TFormSplash::TFormSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("FormSplash");
    setWindowTitle("Loading ...");
    setFixedSize(386, 184);
    QFont helvetica("helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    PanelClient = new QFrame(this);
    PanelClient->setObjectName("PanelClient");
    PanelClient->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelClient->setLineWidth(2);
    // rect() is already 386 by 184 here because the fixed size was set above; the panel has no
    // layout that would resize it later.
    PanelClient->setGeometry(rect());

    const auto label = [&](const char* name, const QString& text, QPoint at, int pixels, bool bold) {
        return PlacedLabel(PanelClient, name, text, at, helvetica, pixels, bold);
    };
    ImageMap = new QLabel(PanelClient);
    ImageMap->setObjectName("ImageMap");
    ImageMap->setGeometry(22, 22, 100, 102);
    ImageMap->setPixmap(EntireMapPicture(100, 102));
    ImageDetail = new QLabel(PanelClient);
    ImageDetail->setGeometry(264, 22, 100, 100);
    ImageDetail->setPixmap(DetailPicture(100, 100));
    LabelTitle1 = label("LabelTitle1", "Vor", {137, 26}, 16, true);
    LabelTitle2 = label("LabelTitle2", "lune", {163, 52}, 16, true);
    LabelVersion = label("LabelVersion", "Ver. 0.99", {167, 97}, 13, false);
    LabelNotice = label("LabelNotice", QStringLiteral("マンデルブロ集合をズームで探検しよう"), {89, 130}, 13, false);
    LabelLoading = label("LabelLoading", "Loading ...", {167, 152}, 13, true);
    // Replaces the text given at creation. No layout manages the label, so its size has to be
    // fitted to the new text by hand.
    LabelVersion->setText("Ver. 1.00");
    LabelVersion->adjustSize();

    // On a 1920x1080 screen at the origin the centres are (959, 539) and (192, 91), so the window
    // moves to (767, 448). Without a primary screen the position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

    TimerHideDelay = new QTimer(this);
    TimerHideDelay->setObjectName("TimerHideDelay");
    TimerHideDelay->setInterval(3000);
    connect(TimerHideDelay, &QTimer::timeout, this, &TFormSplash::TimerHideDelayTimer);
    TimerHideDelay->start();
}

// The timer repeats, so it is stopped first. deleteLater() leaves the deletion to the event loop,
// because the timer whose signal is being handled is a child of this window and goes with it.
void TFormSplash::TimerHideDelayTimer() {
    TimerHideDelay->stop();
    deleteLater();
}

}  // namespace vorlune::ui
