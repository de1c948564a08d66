// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32serialline.h"

#include "platformline.h"

#include <cstring>
#include <system_error>
#include <vector>

Win32SerialLine::~Win32SerialLine()
{
    CloseHandle(handle);
}

bool Win32SerialLine::failed()
{
    error = int(GetLastError());
    return false;
}

int Win32SerialLine::failedCount()
{
    error = int(GetLastError());
    return -1;
}

Win32SerialLine *Win32SerialLine::open(const char *path, int *systemError)
{
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wideLength <= 0) {
        *systemError = int(GetLastError());
        return nullptr;
    }
    std::vector<wchar_t> widePath(static_cast<size_t>(wideLength));
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath.data(), wideLength);
    HANDLE h = CreateFileW(widePath.data(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *systemError = int(GetLastError());
        return nullptr;
    }
    return new Win32SerialLine(h);
}

bool Win32SerialLine::setQueueSizes(int inputBytes, int outputBytes)
{
    return SetupComm(handle, DWORD(inputBytes), DWORD(outputBytes)) != 0 || failed();
}

bool Win32SerialLine::setLineSettings(int baudRate)
{
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = DWORD(baudRate);
    dcb.fBinary = TRUE;
    const bool updi = framing == Framing::EightEven2;
    dcb.fParity = updi ? TRUE : FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = updi ? EVENPARITY : NOPARITY;
    dcb.StopBits = updi ? TWOSTOPBITS : ONESTOPBIT;
    return SetCommState(handle, &dcb) != 0 || failed();
}

bool Win32SerialLine::setFraming(Framing wanted)
{
    framing = wanted;
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb))
        return failed();
    return setLineSettings(int(dcb.BaudRate));
}

bool Win32SerialLine::sendBreak(int ms)
{
    if (!SetCommBreak(handle))
        return failed();
    Sleep(DWORD(ms));
    return ClearCommBreak(handle) != 0 || failed();
}

bool Win32SerialLine::setTimeouts(int intervalMs, int multiplierMs, int constantMs)
{
    // The interval timer starts only with a first byte, so a read on a silent
    // line would never end: the total constant of one interval ends it.
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = DWORD(intervalMs);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = DWORD(intervalMs);
    timeouts.WriteTotalTimeoutMultiplier = DWORD(multiplierMs);
    timeouts.WriteTotalTimeoutConstant = DWORD(constantMs);
    return SetCommTimeouts(handle, &timeouts) != 0 || failed();
}

bool Win32SerialLine::setRts(bool on)
{
    return EscapeCommFunction(handle, on ? SETRTS : CLRRTS) != 0 || failed();
}

bool Win32SerialLine::setDtr(bool on)
{
    return EscapeCommFunction(handle, on ? SETDTR : CLRDTR) != 0 || failed();
}

bool Win32SerialLine::modemStatus(unsigned *bits)
{
    DWORD status = 0;
    if (!GetCommModemStatus(handle, &status))
        return failed();
    unsigned result = 0;
    if (status & MS_CTS_ON)
        result |= Cts;
    if (status & MS_DSR_ON)
        result |= Dsr;
    if (status & MS_RING_ON)
        result |= Ring;
    if (status & MS_RLSD_ON)
        result |= Dcd;
    *bits = result;
    return true;
}

bool Win32SerialLine::purge()
{
    return PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) != 0 || failed();
}

int Win32SerialLine::bytesWaiting()
{
    DWORD errors = 0;
    COMSTAT stat;
    std::memset(&stat, 0, sizeof stat);
    if (!ClearCommError(handle, &errors, &stat))
        return failedCount();
    return int(stat.cbInQue);
}

int Win32SerialLine::write(const unsigned char *data, int count)
{
    DWORD written = 0;
    if (!WriteFile(handle, data, DWORD(count), &written, nullptr))
        return failedCount();
    return int(written);
}

int Win32SerialLine::read(unsigned char *data, int count)
{
    // Each ReadFile ends one interval after it began at the latest, also in
    // the middle of a longer answer: only a call that gets nothing at all
    // means the line has gone silent.
    int got = 0;
    while (got < count) {
        DWORD n = 0;
        if (!ReadFile(handle, data + got, DWORD(count - got), &n, nullptr))
            return got > 0 ? got : failedCount();
        if (n == 0)
            break;
        got += int(n);
    }
    return got;
}

bool Win32SerialLine::lacksModemLines() const
{
    // Virtual ports without modem lines refuse EscapeCommFunction so.
    return error == int(ERROR_INVALID_FUNCTION) || error == int(ERROR_NOT_SUPPORTED);
}

SerialLine *openPlatformLine(const char *path, int *systemError)
{
    return Win32SerialLine::open(path, systemError);
}

std::string platformErrorText(int systemError)
{
    return std::error_code(systemError, std::system_category()).message();
}

std::string platformAccessGroup(int, const char *)
{
    // Access to a COM port is not granted by group on Windows; "access
    // denied" there means another program holds the port.
    return std::string();
}

bool platformPortInUse(int systemError)
{
    // The port is opened unshared: a second opener is refused as denied.
    return systemError == int(ERROR_ACCESS_DENIED) || systemError == int(ERROR_SHARING_VIOLATION);
}

long platformPortHolder(const char *, std::string *)
{
    return 0; // Windows does not say which process holds a COM port
}

void platformDelayMicroseconds(unsigned int us)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do {
        QueryPerformanceCounter(&now);
    } while ((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart < (LONGLONG)us);
}
