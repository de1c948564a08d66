// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialline.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct termios;

// A serial line on a POSIX system through termios: raw 8N1, no flow control,
// modem lines through TIOCMBIS/TIOCMBIC/TIOCMGET, reads that end after the read
// interval of silence (poll), writes that return once the driver has drained.
//
// An open line holds the port three ways, since each stops a different
// program: TIOCEXCL (other openers that are not root), flock on the device
// (any program that locks, root included) and the UUCP lock file
// LCK..<name> in the lock directory, holding the PID (programs that only
// look there, and the way to name the holder).
class PosixSerialLine : public SerialLine
{
public:
    PosixSerialLine(int fd, std::string lockFile) : fd(fd), lockFile(std::move(lockFile)) {}
    ~PosixSerialLine() override;

    // Opens path for exclusive read and write; nullptr on failure, with
    // errno in systemError (EBUSY when another opener holds the port).
    static PosixSerialLine *open(const char *path, int *systemError);

    // Where the UUCP lock files live; "/var/lock" unless a test moves it. A
    // directory that does not exist or cannot be written is passed over.
    static void setLockDirectory(const std::string &directory);
    static std::string lockDirectory();
    // The lock file for the device at path: LCK.. and the path below /dev
    // with '/' as '_' (LCK..ttyUSB0, LCK..pts_3).
    static std::string lockFileFor(const char *path);
    // The PID a lock file names, when that process still runs; 0 otherwise.
    static long lockHolder(const std::string &lockFile);
    // The group whose members may read and write a device of this mode and
    // group, for a user in userGroups; empty when joining it would not help
    // (the group has no read and write permission, or the user is in it).
    static std::string groupToJoin(mode_t mode, gid_t deviceGroup, const std::vector<gid_t> &userGroups);

    bool setQueueSizes(int inputBytes, int outputBytes) override;
    bool setLineSettings(int baudRate) override;
    bool setTimeouts(int intervalMs, int multiplierMs, int constantMs) override;
    bool setFraming(Framing framing) override;
    bool sendBreak(int ms) override;
    bool setRts(bool on) override;
    bool setDtr(bool on) override;
    bool modemStatus(unsigned *bits) override;
    bool purge() override;
    int bytesWaiting() override;
    int write(const unsigned char *data, int count) override;
    int read(unsigned char *data, int count) override;
    int systemError() const override { return error; }
    bool lacksModemLines() const override;

    int descriptor() const { return fd; }

private:
    bool setModemLine(int line, bool on);
    // Keeps errno of the call that just failed; false, or -1 as a count.
    bool failed();
    int failedCount();

    // Sets the frame bits of tio as framing asks.
    void applyFraming(termios *tio) const;

    int fd;
    Framing framing = Framing::EightNone1;
    const std::string lockFile; // empty: none taken
    int error = 0;
    int readIntervalMs = 20;
    int writeMultiplierMs = 20;
    int writeConstantMs = 1000;
};

// Sets any rate, also one without a Bxxx constant (14400, 1800 on Linux).
bool setTermiosRate(int fd, int baudRate);
