#include "app/exit_signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

namespace vorlune::ui {

namespace {

int gPipe[2] = {-1, -1};
// Set once the event loop has begun to end the program: a Ctrl+C after that
// means "now". Other signals that follow the first (a closing terminal sends
// SIGHUP twice, a log-out SIGTERM and then SIGHUP) must wait for the writes.
volatile std::sig_atomic_t gEnding = 0;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnExitSignal(int signal) {
    // async-signal-safe only: a flag, write() and _exit()
    if (gEnding && signal == SIGINT) ::_exit(128 + signal);
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TExitSignals::TExitSignals(std::function<void(int)> received, QObject* parent)
    : QObject(parent), FReceived(std::move(received)) {
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then the defaults stay
    gEnding = 0;
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Readable(); });
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &FPrevious[i]);
        // a signal the starter ignores (nohup) stays ignored
        if (FPrevious[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
}

TExitSignals::~TExitSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &FPrevious[i], nullptr);
}

void TExitSignals::Readable() {
    unsigned char byte = 0;
    int signal = 0;
    while (::read(gPipe[0], &byte, 1) == 1) signal = byte;
    if (signal == 0 || FHandled) return;
    FHandled = true;
    gEnding = 1;
    if (FReceived) FReceived(signal);
}

TSessionEnd::TSessionEnd(std::function<void()> ends, QObject* parent) : QObject(parent), FEnds(std::move(ends)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TSessionEnd::~TSessionEnd() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TSessionEnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && FEnds) FEnds();
    return false;  // the windows close, and the program ends, as for any Quit
}

}  // namespace vorlune::ui
