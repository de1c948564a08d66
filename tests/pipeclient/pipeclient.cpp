// SPDX-License-Identifier: GPL-3.0-or-later
// A client of the running window's pipe as another Windows program would be:
// plain Win32, no Qt. It connects to \\.\pipe\NAME, sends the text and waits
// until the target's answer holds it (the simulated target echoes what it is
// sent), then prints what came back. Until the window runs its target, what
// is sent is dropped, so the text is sent again each second.
//
//     pipeclient [--name NAME] [--timeout SECONDS] TEXT
//
// Exit code 0 when the text came back, 1 when it did not in time, 2 on a
// usage error. scripts/test-windows-pipe builds it with the mingw-w64
// compiler and runs it under Wine beside kiplo.exe.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HANDLE connectTo(const std::wstring &path, DWORD deadline)
{
    for (;;) {
        HANDLE pipe =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            return pipe;
        // Not there yet (the window is starting), or every instance busy.
        if (GetTickCount() >= deadline)
            return INVALID_HANDLE_VALUE;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(path.c_str(), 500);
        else
            Sleep(200);
    }
}

bool send(HANDLE pipe, const std::string &text)
{
    DWORD written = 0;
    return WriteFile(pipe, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
}

// Appends what the pipe holds now to received; false when the pipe broke.
bool receive(HANDLE pipe, std::string *received)
{
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return false;
    while (available > 0) {
        char buffer[256];
        DWORD count = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &count, nullptr))
            return false;
        received->append(buffer, count);
        available -= count;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    std::string name = "kiplo";
    int timeoutSeconds = 30;
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeoutSeconds = std::atoi(argv[++i]);
        else
            text = argv[i];
    }
    if (text.empty() || timeoutSeconds <= 0) {
        std::fprintf(stderr, "usage: pipeclient [--name NAME] [--timeout SECONDS] TEXT\n");
        return 2;
    }

    const DWORD deadline = GetTickCount() + DWORD(timeoutSeconds) * 1000;
    const std::wstring path = L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end());
    HANDLE pipe = connectTo(path, deadline);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "pipeclient: no pipe %s (error %lu)\n", name.c_str(), GetLastError());
        return 1;
    }
    std::string received;
    DWORD nextSend = 0;
    bool answered = false;
    while (!answered && GetTickCount() < deadline) {
        if (GetTickCount() >= nextSend) {
            if (!send(pipe, text))
                break;
            nextSend = GetTickCount() + 1000;
        }
        if (!receive(pipe, &received))
            break;
        answered = received.find(text) != std::string::npos;
        if (!answered)
            Sleep(20);
    }
    CloseHandle(pipe);
    std::printf("%s\n", received.c_str());
    if (!answered)
        std::fprintf(stderr, "pipeclient: \"%s\" did not come back\n", text.c_str());
    return answered ? 0 : 1;
}
