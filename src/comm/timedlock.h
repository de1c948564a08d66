// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tsanannotations.h"

#include <QMutex>

// Every wait for the port's mutex ends after this long.
constexpr int lockTimeoutMs = 3000;

// ComThread's mutex, taken with its time limit and released at the end of
// the scope; locked tells whether it was obtained.
class TimedLock
{
public:
    TimedLock(QMutex &mutex, int timeoutMs) : mutex(mutex), locked(mutex.tryLock(timeoutMs))
    {
        if (locked)
            tsanAcquire(&mutex);
    }
    ~TimedLock()
    {
        if (locked) {
            tsanRelease(&mutex);
            mutex.unlock();
        }
    }
    TimedLock(const TimedLock &) = delete;
    TimedLock &operator=(const TimedLock &) = delete;

    QMutex &mutex;
    const bool locked;
};
