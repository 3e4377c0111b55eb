// The desktop ends a program with a signal: SIGTERM at log-out or from a
// task manager, SIGHUP when its terminal closes, SIGINT for Ctrl+C. Each is
// handed over to the event loop, where the program can write what it keeps;
// nothing but a write into a pipe happens inside the signal handler.
#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vorlune::ui {

class TExitSignals : public QObject {
    Q_OBJECT
public:
    // `received` runs in the event loop once for the first signal. A second
    // signal while the program is still ending ends it at once (exit status
    // 128 + the signal's number), as a user pressing Ctrl+C twice expects.
    explicit TExitSignals(std::function<void(int signal)> received, QObject* parent = nullptr);
    // Restores the default handling of the three signals.
    ~TExitSignals() override;

private:
    void Readable();

    std::function<void(int)> FReceived;
    QSocketNotifier* FNotifier = nullptr;
    bool FHandled = false;
};

}  // namespace vorlune::ui
