// The splash window shown while the windows are built; it removes itself
// three seconds after it was created, once the event loop runs.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace vorlune::ui {

class TFormSplash : public QWidget {
    Q_OBJECT
public:
    TFormSplash();

    void TimerHideDelayTimer();

    QFrame* PanelClient;
    QLabel* ImageMap;
    QLabel* ImageDetail;
    QLabel* LabelTitle1;
    QLabel* LabelTitle2;
    QLabel* LabelVersion;
    QLabel* LabelNotice;
    QLabel* LabelLoading;
    QTimer* TimerHideDelay;
};

}  // namespace vorlune::ui
