// A pop-up menu that opens when the right button comes up, as on the desktop
// the program comes from, not when it goes down, as X has it: the press is
// free to start a drag (the resize box moves with any button).
#pragma once

#include <functional>

#include <QMenu>
#include <QObject>
#include <QPoint>

namespace vorlune::ui {

class TReleasePopup : public QObject {
    Q_OBJECT
public:
    explicit TReleasePopup(QMenu* menu);

    // A request for the menu at a place on the screen (a context-menu
    // event's): while the right button is down the menu waits for its
    // release and opens where the button comes up; otherwise (the keyboard's
    // menu key) it opens now, here.
    void Request(QPoint globalPos);

    // Asked at the release: true keeps the menu shut (a drag was made of the
    // press).
    std::function<bool()> Declined;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Stop();
    QMenu* FMenu;
    bool FPending = false;
};

}  // namespace vorlune::ui
