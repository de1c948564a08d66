// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serialline.h"

#include <windows.h>

// A COM port on Windows through kernel32, opened for synchronous I/O. A read
// ends after the read interval of silence, also when nothing comes at all.
class Win32SerialLine : public SerialLine
{
public:
    explicit Win32SerialLine(HANDLE handle) : handle(handle) {}
    ~Win32SerialLine() override;

    // nullptr on failure, with GetLastError in systemError.
    static Win32SerialLine *open(const char *path, int *systemError);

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

private:
    // Keeps GetLastError of the call that just failed; false, or -1 as a count.
    bool failed();
    int failedCount();

    HANDLE handle;
    Framing framing = Framing::EightNone1;
    int error = 0;
};
