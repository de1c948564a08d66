// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScopedPointer>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVariantMap>
#include <functional>

class ComThread;
class Console;
class Simulator;
class MainWindow;
class ProgrammingSession;
class QAbstractButton;
class QCheckBox;
class QDialog;
class QLocalSocket;
class QProgressBar;

namespace Ui {
class MainWindow;
}

// The window's words (its own and those both faces share), and the
// communication thread's.
QString windowText(const char *key);
QString threadText(const char *key);
// The simulated chip behind the port name "SIM" (or another).
Simulator &sim(const char *chip = "ATmega328P");

// What the window tests share: a MainWindow against the simulator, its
// settings and program folder in temporary folders (nothing of the real home
// directory), a pipe name of its own per window (so that test processes in
// parallel do not take each other's), and a look inside the window.
class WindowFixture
{
protected:
    // Called from initTestCase, init and cleanup of the test classes.
    void setUpProcess();
    void setUpTest();
    void tearDownTest();

    // The catalogue the next window speaks: "ja" (the default) or "en".
    void setLanguage(const QString &language);
    void open(const QString &port = QStringLiteral("SIM"));
    void writeIni(const QVariantMap &values) const;
    QString iniFile() const { return filePath(QStringLiteral("kiplo.ini")); }
    // A file in the test's own folder.
    QString filePath(const QString &name) const;
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &path) const;
    // The stored console lines of a kind, in order.
    QStringList lines(int kind) const;
    void click(QAbstractButton *button, Qt::MouseButton mouseButton = Qt::LeftButton);
    // Until the test ends, each modal dialog that opens is handed to handle,
    // which must close it.
    void handleDialogs(const std::function<void(QDialog *)> &handle);

    Ui::MainWindow *ui() const;
    Console *console() const;
    ComThread *comThread() const;
    ProgrammingSession *session() const;
    // ComThread::Write while a write or read (with its verification) runs,
    // ComThread::Monitor while the target runs, 0 otherwise.
    int runningJob() const;
    QCheckBox *fuseBox(int index) const;
    // Lays the window out as a first start on a screen of that size would.
    void fitToScreen(const QSize &screen);
    QProgressBar *progressBar() const;
    QLocalSocket *pipeClient() const;
    QString pipeName() const { return currentPipeName; }

    QScopedPointer<QTemporaryDir> dir;
    QScopedPointer<MainWindow> window;
    // Warnings printed while the window was built.
    QStringList warnings;

private:
    QTranslator translator;
    QTemporaryDir configHome;
    int pipeCount = 0;
    QString currentPipeName;
    QTimer dialogTimer;
    std::function<void(QDialog *)> dialogHandler;
};
