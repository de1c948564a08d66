// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the window as a user would and saves a picture of it, for
// docs/screenshot-write.png and docs/screenshot-en.png: a first start against
// the simulated ATmega328P (the connection test finds it), a write of the
// image with verification, then a fuse read. Run it under a display
// (scripts/screenshot starts one).
// With --tools (docs/screenshot-tools.png) the simulated chip keeps a wrong
// byte at 0x0040 of what it is sent, so the verification fails and the memory
// view shows the difference; then the lock bits are read and scrolled to.
// With --updi (docs/screenshot-updi.png) the window starts on a simulated
// ATtiny1614 over UPDI and reads its configuration bytes; the settings
// dialog, its method page showing, goes to SETTINGS.png
// (docs/screenshot-settings.png).
//
//   windowshot [--lang ja|en] [--tools] IMAGE OUT.png
//   windowshot --updi OUT.png SETTINGS.png

#include "configdialog.h"
#include "configstore.h"
#include "languagechoice.h"
#include "mainwindow.h"
#include "resources.h"
#include "simulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWindow>
#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    QString language = LanguageChoice::japanese();
    if (args.size() == 5 && args.at(1) == QLatin1String("--lang")) {
        language = args.at(2);
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    const bool tools = args.removeAll(QStringLiteral("--tools")) > 0;
    const bool updi = args.removeAll(QStringLiteral("--updi")) > 0;
    if (args.size() != 3 || !LanguageChoice::isLanguage(language)) {
        std::fprintf(stderr, "usage: windowshot [--lang ja|en] [--tools] IMAGE OUT.png\n"
                             "       windowshot --updi OUT.png SETTINGS.png\n");
        return 2;
    }
    QTranslator translator;
    installKiploTranslation(&translator, language);
    app.setWindowIcon(QIcon(QStringLiteral(":icon1.ico")));

    // A first start: no settings but the image to write and the verify box.
    QTemporaryDir folder;
    ConfigStore::setProgramDirectory(folder.path());
    {
        QSettings ini(ConfigStore::iniPath(), QSettings::IniFormat);
        if (updi) {
            ini.setValue(QStringLiteral("config/synchmode"), int(SynchMode::Updi));
        } else {
            ini.setValue(QStringLiteral("gui/flashwrite"), args.at(1));
            ini.setValue(QStringLiteral("gui/chkverify"), true);
        }
    }
    MainWindow window(nullptr, updi ? QStringLiteral("SIM:ATtiny1614") : QStringLiteral("SIM"),
                      QStringLiteral("kiplo-windowshot-%1").arg(QCoreApplication::applicationPid()));
    // Taller than at a first start, so that the console shows the whole story.
    window.resize(tools ? 1560 : window.width(), tools ? 760 : 680);
    window.show();
    if (!waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000)) {
        std::fprintf(stderr, "The window did not appear.\n");
        return 1;
    }
    if (updi) {
        window.findChild<QAbstractButton *>(QStringLiteral("btnReadFuse"))->click();
        waitFor([] { return false; }, 500);
        if (!window.grab().save(args.at(1)))
            return 1;
        // The dialog as the user opens it, on the page of the method.
        ConfigDialog dialog(&window);
        QSettings ini(ConfigStore::iniPath(), QSettings::IniFormat);
        dialog.loadConfig(ini);
        dialog.show();
        dialog.findChild<QTabWidget *>()->setCurrentIndex(1);
        waitFor([] { return false; }, 300);
        return dialog.grab().save(args.at(2)) ? 0 : 1;
    }
    if (tools)
        Simulator::get(Simulator::defaultChip())->corruptFlashWrite(0x40, 0x00);
    auto *write = window.findChild<QAbstractButton *>(QStringLiteral("btnWrite"));
    write->click();
    if (!waitFor([&] { return write->isEnabled(); }, 60000)) {
        std::fprintf(stderr, "The write did not end.\n");
        return 1;
    }
    if (tools) {
        auto *readLock = window.findChild<QAbstractButton *>(QStringLiteral("btnReadLock"));
        readLock->click();
        // The lock row at the top of the fuse area, its bit texts whole.
        auto *fuses = window.findChild<QScrollArea *>(QStringLiteral("scrFuses"));
        fuses->verticalScrollBar()->setValue(readLock->mapTo(fuses->widget(), QPoint()).y() - 8);
        fuses->horizontalScrollBar()->setValue(0);
    } else {
        window.findChild<QAbstractButton *>(QStringLiteral("btnReadFuse"))->click();
    }
    // The last frames are painted.
    waitFor([] { return false; }, 500);
    if (!window.grab().save(args.at(2))) {
        std::fprintf(stderr, "Cannot save %s\n", qPrintable(args.at(2)));
        return 1;
    }
    window.close();
    return 0;
}
