// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart from the termios code: <asm/termbits.h> and <termios.h> cannot
// share a translation unit.
#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool setTermiosRate(int fd, int baudRate)
{
    struct termios2 tio {
    };
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed_t(baudRate);
    tio.c_ospeed = speed_t(baudRate);
    return ioctl(fd, TCSETS2, &tio) == 0;
}
#else
#include <termios.h>

bool setTermiosRate(int fd, int baudRate)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    // Outside Linux the rate is passed as it is; systems that take any number do so.
    if (cfsetispeed(&tio, speed_t(baudRate)) != 0 || cfsetospeed(&tio, speed_t(baudRate)) != 0)
        return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}
#endif
