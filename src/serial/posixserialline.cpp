// SPDX-License-Identifier: GPL-3.0-or-later
#include "posixserialline.h"

#include "platformline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long long monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// poll() that restarts after a signal; returns its result.
int pollFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r > 0 && (p.revents & POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        if (r > 0 && ((p.revents & POLLERR) || !(p.revents & events))) {
            errno = EIO; // the device failed or hung up with nothing to read or write
            return -1;
        }
        return r;
    }
}

std::string &lockDirectorySetting()
{
    static std::string directory = "/var/lock";
    return directory;
}

// Takes the UUCP lock file for path, taking over one whose process has gone;
// *taken is the file, empty where the lock directory cannot be written (then
// flock alone guards the port). False with EBUSY in *systemError while a
// running process holds it.
bool takeLockFile(const char *path, std::string *taken, int *systemError)
{
    if (::access(PosixSerialLine::lockDirectory().c_str(), W_OK) != 0)
        return true;
    const std::string file = PosixSerialLine::lockFileFor(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int lockFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (lockFd >= 0) {
            // The UUCP form: the PID as ten characters and a line end.
            char text[16];
            const int length = std::snprintf(text, sizeof text, "%10ld\n", long(getpid()));
            const bool written = ::write(lockFd, text, size_t(length)) == length;
            ::close(lockFd);
            if (written)
                *taken = file;
            else
                ::unlink(file.c_str());
            return true;
        }
        if (errno != EEXIST)
            return true;
        if (PosixSerialLine::lockHolder(file) != 0)
            break;
        ::unlink(file.c_str()); // stale: the process that wrote it has gone
    }
    *systemError = EBUSY;
    return false;
}

} // namespace

PosixSerialLine::~PosixSerialLine()
{
    // TIOCEXCL outlives the descriptor on some drivers: without clearing it
    // the next program's open is refused.
    ioctl(fd, TIOCNXCL);
    if (!lockFile.empty())
        ::unlink(lockFile.c_str());
    ::close(fd);
}

void PosixSerialLine::setLockDirectory(const std::string &directory)
{
    lockDirectorySetting() = directory;
}

std::string PosixSerialLine::lockDirectory()
{
    return lockDirectorySetting();
}

std::string PosixSerialLine::lockFileFor(const char *path)
{
    std::string name = path;
    const std::string dev = "/dev/";
    if (name.compare(0, dev.size(), dev) == 0)
        name.erase(0, dev.size());
    name.erase(0, name.find_first_not_of('/'));
    std::replace(name.begin(), name.end(), '/', '_');
    return lockDirectory() + "/LCK.." + name;
}

long PosixSerialLine::lockHolder(const std::string &lockFile)
{
    std::ifstream in(lockFile);
    long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return 0;
    // EPERM: the process runs, under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM ? pid : 0;
}

std::string PosixSerialLine::groupToJoin(mode_t mode, gid_t deviceGroup, const std::vector<gid_t> &userGroups)
{
    if ((mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return std::string();
    if (std::find(userGroups.begin(), userGroups.end(), deviceGroup) != userGroups.end())
        return std::string();
    // getgrgid_r needs a buffer of a size the system suggests.
    const long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    struct group entry {
    };
    struct group *found = nullptr;
    if (getgrgid_r(deviceGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::to_string(deviceGroup);
    return found->gr_name;
}

bool PosixSerialLine::failed()
{
    error = errno;
    return false;
}

int PosixSerialLine::failedCount()
{
    error = errno;
    return -1;
}

PosixSerialLine *PosixSerialLine::open(const char *path, int *systemError)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *systemError = errno;
        return nullptr;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) { // not a terminal
        *systemError = errno;
        ::close(fd);
        return nullptr;
    }
    // flock binds root too, which TIOCEXCL does not.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *systemError = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    std::string lockFile;
    if (!takeLockFile(path, &lockFile, systemError)) {
        ::close(fd);
        return nullptr;
    }
    // Unshared, as the port is opened on Windows.
    ioctl(fd, TIOCEXCL);
    return new PosixSerialLine(fd, lockFile);
}

bool PosixSerialLine::setQueueSizes(int, int)
{
    return true; // the kernel sizes its own queues
}

bool PosixSerialLine::setLineSettings(int baudRate)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return failed();
    cfmakeraw(&tio);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK);
    tio.c_iflag |= IGNPAR;
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0 || !setTermiosRate(fd, baudRate))
        return failed();
    // The frame's parity and stop bits go on once the rate is in place: the
    // C library refuses them together with a rate of the kernel's own.
    return framing == Framing::EightNone1 || setFraming(framing);
}

void PosixSerialLine::applyFraming(termios *tio) const
{
    tio->c_cflag &= ~tcflag_t(PARENB | PARODD | CSTOPB);
    if (framing == Framing::EightEven2)
        tio->c_cflag |= PARENB | CSTOPB;
}

bool PosixSerialLine::setFraming(Framing wanted)
{
    framing = wanted;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return failed();
    applyFraming(&tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0 || failed();
}

bool PosixSerialLine::sendBreak(int ms)
{
    // TIOCSBRK/TIOCCBRK time the break ourselves; tcsendbreak's length is
    // the driver's own (a quarter to half a second).
    if (ioctl(fd, TIOCSBRK) != 0)
        return failed();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ioctl(fd, TIOCCBRK) == 0 || failed();
}

bool PosixSerialLine::setTimeouts(int intervalMs, int multiplierMs, int constantMs)
{
    readIntervalMs = intervalMs;
    writeMultiplierMs = multiplierMs;
    writeConstantMs = constantMs;
    return true;
}

bool PosixSerialLine::setModemLine(int line, bool on)
{
    int bits = line;
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 || failed();
}

bool PosixSerialLine::setRts(bool on)
{
    return setModemLine(TIOCM_RTS, on);
}

bool PosixSerialLine::setDtr(bool on)
{
    return setModemLine(TIOCM_DTR, on);
}

bool PosixSerialLine::lacksModemLines() const
{
    // A pseudo-terminal refuses every modem-line request as not for it.
    return error == ENOTTY || error == EINVAL;
}

bool PosixSerialLine::modemStatus(unsigned *bits)
{
    int status = 0;
    if (ioctl(fd, TIOCMGET, &status) != 0)
        return failed();
    unsigned result = 0;
    if (status & TIOCM_CTS)
        result |= Cts;
    if (status & TIOCM_DSR)
        result |= Dsr;
    if (status & TIOCM_RNG)
        result |= Ring;
    if (status & TIOCM_CAR)
        result |= Dcd;
    *bits = result;
    return true;
}

bool PosixSerialLine::purge()
{
    return tcflush(fd, TCIOFLUSH) == 0 || failed();
}

int PosixSerialLine::bytesWaiting()
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : failedCount();
}

int PosixSerialLine::write(const unsigned char *data, int count)
{
    const long long deadline = monotonicMs() + (long long)writeMultiplierMs * count + writeConstantMs;
    int sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(fd, data + sent, size_t(count - sent));
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return failedCount();
        const long long left = deadline - monotonicMs();
        if (left <= 0)
            break;
        if (pollFor(fd, POLLOUT, int(left)) < 0)
            return failedCount();
    }
    // On a UART the drain waits until the bytes have left; a USB adapter's
    // driver returns as soon as the adapter holds them, which SerialPort
    // allows for by counting the line time itself.
    while (tcdrain(fd) != 0) {
        if (errno != EINTR)
            return failedCount();
    }
    return sent;
}

int PosixSerialLine::read(unsigned char *data, int count)
{
    int got = 0;
    while (got < count) {
        const int r = pollFor(fd, POLLIN, readIntervalMs);
        if (r < 0)
            return got > 0 ? got : failedCount();
        if (r == 0)
            break; // the line stayed silent for the read interval
        const ssize_t n = ::read(fd, data + got, size_t(count - got));
        if (n > 0)
            got += int(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return got > 0 ? got : failedCount();
    }
    return got;
}

SerialLine *openPlatformLine(const char *path, int *systemError)
{
    return PosixSerialLine::open(path, systemError);
}

std::string platformErrorText(int systemError)
{
    return std::error_code(systemError, std::generic_category()).message();
}

std::string platformAccessGroup(int systemError, const char *path)
{
    if (systemError != EACCES && systemError != EPERM)
        return std::string();
    struct stat info {
    };
    if (::stat(path, &info) != 0)
        return std::string();
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) < 0)
        groups.clear();
    groups.push_back(getegid());
    return PosixSerialLine::groupToJoin(info.st_mode, info.st_gid, groups);
}

bool platformPortInUse(int systemError)
{
    return systemError == EBUSY;
}

long platformPortHolder(const char *path, std::string *program)
{
    const long pid = PosixSerialLine::lockHolder(PosixSerialLine::lockFileFor(path));
    if (pid != 0) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, *program);
    }
    return pid;
}

void platformDelayMicroseconds(unsigned int us)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long long startNs = start.tv_sec * 1000000000LL + start.tv_nsec;
    const long long waitNs = (long long)us * 1000;
    timespec now{};
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_sec * 1000000000LL + now.tv_nsec - startNs < waitNs);
}
