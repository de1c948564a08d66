// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window holds the GUI thread, offscreen against the simulator:
// - building it: constructor (catalogue, settings, port, connection test at
//   start-up) to the first exposed frame, median of several runs;
// - the longest handlers that can be provoked: the connection test and a pin
//   poll against a bridge that has gone silent, and a pin poll and the stop
//   of the target while the monitor job sends a full queue of text (4096
//   characters) at 115200 baud.
// The program's start to its shown window, process start included, is
// measured by scripts/screenshot on the real program.

#include "configstore.h"
#include "mainwindow.h"
#include "resources.h"
#include "simulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int buildRuns = 7;

MainWindow *openWindow(int run)
{
    auto *window =
        new MainWindow(nullptr, QStringLiteral("SIM"),
                       QStringLiteral("kiplo-bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(run));
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window;
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Runs a handler of the window by name and returns how long it took.
double timeSlot(MainWindow *window, const char *slot)
{
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(window, slot);
    return msSince(timer);
}

void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QTranslator translator;
    installKiploTranslation(&translator);
    Simulator *sim = Simulator::get(Simulator::defaultChip());

    std::vector<double> builds;
    for (int run = 0; run < buildRuns; ++run) {
        QTemporaryDir folder;
        ConfigStore::setProgramDirectory(folder.path());
        sim->factoryReset();
        QElapsedTimer timer;
        timer.start();
        MainWindow *window = openWindow(run);
        builds.push_back(msSince(timer));
        delete window;
    }
    std::sort(builds.begin(), builds.end());
    std::printf("window built and shown (with the connection test): median %.1f ms, min %.1f, max %.1f\n",
                builds[builds.size() / 2], builds.front(), builds.back());

    QTemporaryDir folder;
    ConfigStore::setProgramDirectory(folder.path());
    sim->factoryReset();
    MainWindow *window = openWindow(buildRuns);

    sim->setMute(true);
    std::printf("connection test, bridge silent: %.0f ms\n",
                timeSlot(window, "on_btnTestConnection_clicked"));
    std::printf("pin poll, bridge silent: %.0f ms\n", timeSlot(window, "onPinreadTimeout"));
    sim->setMute(false);
    QMetaObject::invokeMethod(window, "on_btnTestConnection_clicked");

    sim->setLineRate(115200);
    auto *start = window->findChild<QAbstractButton *>(QStringLiteral("btnExecTarget"));
    start->click();
    waitMs(300);
    window->findChild<QLineEdit *>(QStringLiteral("edtSendMessage"))
        ->setText(QString(4095, QLatin1Char('x')));
    QMetaObject::invokeMethod(window, "onSendMessage");
    waitMs(200); // the monitor's next pass takes the queue
    std::printf("pin poll while the target is sent 4096 characters at 115200 baud: %.0f ms\n",
                timeSlot(window, "onPinreadTimeout"));
    QElapsedTimer stop;
    stop.start();
    start->click();
    std::printf("stopping the target during that send: %.0f ms\n", msSince(stop));
    sim->setLineRate(0);
    delete window;
    return 0;
}
