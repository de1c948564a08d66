// SPDX-License-Identifier: GPL-3.0-or-later
#include "runcli.h"

#include <QCoreApplication>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
#ifdef Q_OS_WIN
    // The messages are UTF-8 (Japanese); the console shows them as such.
    SetConsoleOutputCP(CP_UTF8);
#endif
    // By descriptor and unbuffered, so that progress, results and the target's
    // text appear at once, without the C library's buffering in between.
    QFile in;
    QFile out;
    QFile err;
    in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered);
    out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered);
    return runCli(QCoreApplication::arguments(), &in, &out, &err);
}
