#pragma once

#include "serialline.h"

// A serial line on a POSIX system through termios: raw 8N1, no flow control,
// modem lines through TIOCMBIS/TIOCMBIC/TIOCMGET, reads that end after the read
// interval of silence (poll), writes that return once the driver has drained.
class PosixSerialLine : public SerialLine
{
public:
    explicit PosixSerialLine(int fd) : fd(fd) {}
    ~PosixSerialLine() override;

    // Opens path for exclusive read and write; nullptr on failure, with
    // errno in systemError.
    static PosixSerialLine *open(const char *path, int *systemError);

    bool setQueueSizes(int inputBytes, int outputBytes) override;
    bool setLineSettings(int baudRate) override;
    bool setTimeouts(int intervalMs, int multiplierMs, int constantMs) override;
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

    int fd;
    int error = 0;
    int readIntervalMs = 20;
    int writeMultiplierMs = 20;
    int writeConstantMs = 1000;
};

// Sets any rate, also one without a Bxxx constant (14400, 1800 on Linux).
bool setTermiosRate(int fd, int baudRate);
