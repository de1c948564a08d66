// SPDX-License-Identifier: GPL-3.0-or-later
#include "interruptwatcher.h"

#include <QList>
#include <QMutex>
#include <QSocketNotifier>

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
QMutex watchersLock;
QList<InterruptWatcher *> watchers;

// Runs on a thread of the console; the signal crosses by queued call.
BOOL WINAPI consoleHandler(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    QMutexLocker lock(&watchersLock);
    for (InterruptWatcher *watcher : qAsConst(watchers))
        QMetaObject::invokeMethod(watcher, "interrupted", Qt::QueuedConnection);
    return TRUE;
}
#else
// A signal handler may only write to descriptors: each watcher's pair brings
// the news to its own thread's event loop through a notifier. The handler
// reads the slots without a lock; a watcher empties its slot before it closes
// the descriptor.
constexpr int maxWatchers = 64;
std::atomic<int> wakeFds[maxWatchers];
QMutex watchersLock; // guards the slots' claiming and the handlers' installing
int watcherCount = 0;
struct sigaction previousInt;
struct sigaction previousTerm;

void signalHandler(int)
{
    const char byte = 1;
    for (std::atomic<int> &fd : wakeFds) {
        const int wake = fd.load();
        if (wake >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
        }
    }
}

struct SlotsEmpty {
    SlotsEmpty()
    {
        for (std::atomic<int> &fd : wakeFds)
            fd.store(-1);
    }
} slotsEmpty;
#endif

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_WIN
    QMutexLocker lock(&watchersLock);
    if (watchers.isEmpty())
        SetConsoleCtrlHandler(consoleHandler, TRUE);
    watchers << this;
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    QMutexLocker lock(&watchersLock);
    for (int i = 0; i < maxWatchers; ++i) {
        if (wakeFds[i].load() < 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        fds[0] = fds[1] = -1;
        return;
    }
    wakeFds[slot].store(fds[0]);
    notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptWatcher::drain);
    if (watcherCount++ == 0) {
        struct sigaction action = {};
        action.sa_handler = signalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInt);
        sigaction(SIGTERM, &action, &previousTerm);
    }
#endif
}

InterruptWatcher::~InterruptWatcher()
{
#ifdef Q_OS_WIN
    QMutexLocker lock(&watchersLock);
    watchers.removeOne(this);
    if (watchers.isEmpty())
        SetConsoleCtrlHandler(consoleHandler, FALSE);
#else
    if (slot < 0)
        return;
    QMutexLocker lock(&watchersLock);
    wakeFds[slot].store(-1);
    if (--watcherCount == 0) {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
    }
    delete notifier;
    ::close(fds[0]);
    ::close(fds[1]);
#endif
}

void InterruptWatcher::drain()
{
#ifndef Q_OS_WIN
    char byte;
    if (::read(fds[1], &byte, 1) != 1)
        return;
#endif
    emit interrupted();
}
