// The desktop ends a program with a signal: SIGTERM at log-out or from a
// task manager, SIGHUP when its terminal closes, SIGINT for Ctrl+C. Each is
// handed over to the event loop, where the program can write what it keeps;
// nothing but a write into a pipe happens inside the signal handler.
#pragma once

#include <csignal>
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vorlune::ui {

class TExitSignals : public QObject {
    Q_OBJECT
public:
    // `received` runs in the event loop once, for the first signal; the
    // signals that follow it wait for its writes. Only Ctrl+C pressed again
    // once the program is ending ends it at once (exit status 130). A signal
    // the program was started to ignore (nohup) stays ignored.
    explicit TExitSignals(std::function<void(int signal)> received, QObject* parent = nullptr);
    // Gives the three signals back the handling they had before.
    ~TExitSignals() override;

private:
    void Readable();

    std::function<void(int)> FReceived;
    struct sigaction FPrevious[3]{};  // SIGTERM, SIGHUP, SIGINT
    QSocketNotifier* FNotifier = nullptr;
    bool FHandled = false;
};

// The session's end: at log-out the session manager, once every program has
// saved its state, tells the programs to end, and the application gets its
// Quit, which closes the windows. `ends` runs first, for every Quit that
// reaches the application; the Quit then goes on as ever. A checkpoint or a
// log-out that is cancelled brings no Quit.
class TSessionEnd : public QObject {
    Q_OBJECT
public:
    explicit TSessionEnd(std::function<void()> ends, QObject* parent = nullptr);
    ~TSessionEnd() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> FEnds;
};

}  // namespace vorlune::ui
