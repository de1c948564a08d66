// SPDX-License-Identifier: GPL-3.0-or-later
#include "peerrate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int peerRate(int master)
{
    // termios2 carries any rate the peer set, also one without a Bxxx code.
    struct termios2 settings {
    };
    if (ioctl(master, TCGETS2, &settings) != 0)
        return 0;
    return int(settings.c_ospeed);
}
