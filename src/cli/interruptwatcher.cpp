#include "interruptwatcher.h"

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

InterruptWatcher *current = nullptr;

#ifdef Q_OS_WIN
// Runs on a thread of the console; the signal crosses by queued call.
BOOL WINAPI consoleHandler(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    if (current)
        QMetaObject::invokeMethod(current, "interrupted", Qt::QueuedConnection);
    return TRUE;
}
#else
// A signal handler may only write to a descriptor: the notifier on the other
// end of the pair brings the news to the event loop.
int wakeFds[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

void signalHandler(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &byte, 1);
}
#endif

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    current = this;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleHandler, TRUE);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0)
        return;
    notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptWatcher::drain);
    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
#endif
}

InterruptWatcher::~InterruptWatcher()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleHandler, FALSE);
#else
    if (notifier) {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
        delete notifier;
        ::close(wakeFds[0]);
        ::close(wakeFds[1]);
        wakeFds[0] = wakeFds[1] = -1;
    }
#endif
    current = nullptr;
}

void InterruptWatcher::drain()
{
#ifndef Q_OS_WIN
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(wakeFds[1], &byte, 1);
#endif
    emit interrupted();
}
