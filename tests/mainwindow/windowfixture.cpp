// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowfixture.h"

#include "fusepanel.h"
#include "programmingsession.h"

#include "comthread.h"
#include "configstore.h"
#include "console.h"
#include "inifile.h"
#include "mainwindow.h"
#include "resources.h"
#include "simulator.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QtTest>

namespace {

// Runs a MainWindow against the simulated chips, with its settings and files in temporary folders,
// and gives the tests its inner parts. setUpProcess comes first, then setUpTest before each test;
// setLanguage and writeIni have to precede open, which builds the window from what they left. The
// accessors reach through window, so they need open to have run. This pointer is set only while
// open builds a window, and tells the message handler where to put warnings.
QStringList *collected = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A Qt message handler is a plain function without a context, hence the file-wide pointer.
    // Other kinds of message are dropped while it is installed.
    if (type == QtWarningMsg && collected)
        *collected << message;
}

} // namespace

QString windowText(const char *key)
{
    // The words both faces share, or the window's own.
    const QString shared = QCoreApplication::translate("Messages", key);
    // translate() gives the key back when it finds no entry, so a result equal to the key sends
    // the search on to the window's own context.
    return shared != QLatin1String(key) ? shared : QCoreApplication::translate("MainWindow", key);
}

QString threadText(const char *key)
{
    return QCoreApplication::translate("ComThread", key);
}

Simulator &sim(const char *chip)
{
    return *Simulator::get(chip);
}

void WindowFixture::setUpProcess()
{
    QVERIFY(configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    installKiploTranslation(&translator);
    dialogTimer.setInterval(10);
    QObject::connect(&dialogTimer, &QTimer::timeout, [this] {
        // A modal dialog holds up the test in its own event loop, where this timer still fires. A
        // dialog left open is handed over again at the next tick.
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialogHandler(dialog);
    });
}

void WindowFixture::setUpTest()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    ConfigStore::setProgramDirectory(dir->path());
    for (const std::string &chip : Simulator::chipNames()) {
        // The chips are looked up by name and not owned here, so the state an earlier test left in
        // them has to be wiped.
        Simulator::get(chip)->reconnect();
        Simulator::get(chip)->factoryReset();
    }
}

void WindowFixture::tearDownTest()
{
    // Stopped first, since the handler may hold references to locals of the test that has just
    // ended.
    dialogTimer.stop();
    window.reset();
    ConfigStore::setProgramDirectory(QString());
}

void WindowFixture::setLanguage(const QString &language)
{
    QVERIFY(installKiploTranslation(&translator, language));
}

void WindowFixture::open(const QString &port)
{
    // The second window of process 4321 gets kiplo-test-4321-2.
    currentPipeName =
        QStringLiteral("kiplo-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++pipeCount);
    warnings.clear();
    collected = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    // The new window is built before reset deletes a former one, so the two exist side by side for
    // a moment.
    window.reset(new MainWindow(nullptr, port, currentPipeName));
    qInstallMessageHandler(previous);
    collected = nullptr;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
}

void WindowFixture::writeIni(const QVariantMap &values) const
{
    writeIniFile(iniFile(), values);
}

QString WindowFixture::filePath(const QString &name) const
{
    return dir->filePath(name);
}

QString WindowFixture::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(filePath(name));
    // A short write counts as a failure too; the caller then gets an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

QByteArray WindowFixture::readFile(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList WindowFixture::lines(int kind) const
{
    QStringList found;
    for (const ConsoleEntry &entry : window->console->storedLines()) {
        if (entry.kind == kind)
            found << entry.text;
    }
    return found;
}

void WindowFixture::click(QAbstractButton *button, Qt::MouseButton mouseButton)
{
    QTest::mouseClick(button, mouseButton);
}

void WindowFixture::handleDialogs(const std::function<void(QDialog *)> &handle)
{
    dialogHandler = handle;
    dialogTimer.start();
}

Ui::MainWindow *WindowFixture::ui() const
{
    return window->ui;
}

Console *WindowFixture::console() const
{
    return window->console;
}

ComThread *WindowFixture::comThread() const
{
    return window->session->comThread();
}

ProgrammingSession *WindowFixture::session() const
{
    return window->session;
}

int WindowFixture::runningJob() const
{
    if (window->session->isBusy())
        return ComThread::Write;
    return window->session->isTargetRunning() ? int(ComThread::Monitor) : 0;
}

QCheckBox *WindowFixture::fuseBox(int index) const
{
    return window->fusePanel->box(index);
}

void WindowFixture::fitToScreen(const QSize &screen)
{
    window->fitFirstStart(screen);
}

QProgressBar *WindowFixture::progressBar() const
{
    return window->progressBar;
}

QLocalSocket *WindowFixture::pipeClient() const
{
    return window->pipeClient;
}
