// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's own synchronisation (QMutex's futex, the posted-event queue) is not
// built for ThreadSanitizer, so it cannot see the happens-before they give.
// These annotations tell it, and cost nothing in any other build.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
inline void tsanAcquire(void *address)
{
    __tsan_acquire(address);
}
inline void tsanRelease(void *address)
{
    __tsan_release(address);
}
#else
inline void tsanAcquire(void *) {}
inline void tsanRelease(void *) {}
#endif
