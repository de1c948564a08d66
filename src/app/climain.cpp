#include "runcli.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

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
    // Unbuffered, so that progress, results and the target's text appear at once.
    QFile in;
    QFile out;
    QFile err;
    in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered);
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    return runCli(QCoreApplication::arguments(), &in, &out, &err);
}
