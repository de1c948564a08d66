// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "configdata.h"
#include "sessionsink.h"

#include <QHash>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <memory>

class ConfigDialog;
class Console;
class ConsoleInput;
class FusePanel;
class LockPanel;
class PinPanel;
class QAction;
class PipeServer;
class ProgrammingSession;
class SessionTextSink;
class QLineEdit;
class QLocalSocket;
class QMimeData;
class QProgressBar;
class QTextDecoder;
class QTimer;
class WindowState;

namespace Ui {
class MainWindow;
}

// The application's window: a view and wiring over the programming session.
// It owns what lives for the whole run: the form, the console, the pin
// buttons and fuse panel, the configuration dialog, the session (and through
// it the communication thread), the pin polling timer and the pipe server.
// The session's lines go to the console and the status bar.
class MainWindow : public QMainWindow, private SessionSink
{
    Q_OBJECT

public:
    // portOverride: a port for this run instead of the "comport" setting,
    // never written to the settings file. pipeName: the pipe server's name;
    // only the tests pass another, so that parallel runs do not collide.
    explicit MainWindow(QWidget *parent = nullptr, const QString &portOverride = QString(),
                        const QString &pipeName = QStringLiteral("kiplo"));
    ~MainWindow() override;

    // Enables the programming controls (refused meanwhile by a transfer or
    // a running target), except what the method cannot do.
    void setControlsEnabled(bool enabled);
    // Starts the target as its button does, unless it runs already.
    void runTarget();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // An image file dropped on the window goes into the flash field, or with
    // the extension ".eep" into the EEPROM field.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_btnSelectFlashWrite_clicked();
    void on_btnSelectEEPWrite_clicked();
    void on_btnSelectFlashRead_clicked();
    void on_btnSelectEEPRead_clicked();
    void on_actionConfig_triggered();
    void on_actionExit_triggered();
    void on_actionAbout_triggered();
    void on_cmbDevice_currentIndexChanged(int index);
    void on_btnTestConnection_clicked();
    void on_btnReadFuse_clicked();
    void on_btnExecTarget_clicked();
    void on_btnWriteFuse_clicked();
    void on_btnWrite_clicked();
    void on_btnFlashRead_clicked();
    void on_btnEEPRead_clicked();
    void onPinreadTimeout();
    void onPinStateChange(int pinnumber, int pinstate);
    void onSendMessage();
    void onShowMessageChanged(int state);
    void onPipeNewConnection();
    void onPipeReadyRead();
    void on_btnClearConsole_clicked();
    void on_btnResetTarget_clicked();

private:
    friend class TestMainWindow;
    friend class WindowFixture;

    // The session's lines and events.
    void line(Kind kind, const QString &text) override;
    void progress(int done, int total) override;
    void received(const QByteArray &bytes) override;
    // The tools the form does not hold: the lock bits' buttons, Chip Erase,
    // the memory view.
    void addTools();
    void eraseChip();
    void readLockBits();
    void writeLockBits();
    void targetStopped(bool ok);

    void loadCatalogue();
    void restoreGuiState(const WindowState &state);
    WindowState guiState() const;
    // The size of a first start (no saved layout) on a screen of that size:
    // the fuse pane's width at once, the console's height once laid out.
    void fitFirstStart(const QSize &screen);
    void fitConsole();
    // The width the fuse pane's contents need for the chip whose texts are widest.
    int widestFusePane();
    void applySettings();
    // Disables what the port's method cannot do, with the reason as the
    // control's tooltip.
    void applyMethodLimits();
    // Frees the port for closing: refused while a write or read runs (with a
    // message); a running target is stopped first.
    bool releasePort();
    void selectFile(QLineEdit *edit);
    static QString droppedImagePath(const QMimeData *mime);
    // A decoder that keeps a character split between two pieces whole.
    static QTextDecoder *utf8Decoder();

    QString newlineCode;
    QString iniPath;
    ConfigData settings;
    QTimer *pinReadTimer;
    ProgrammingSession *session;
    FusePanel *fusePanel;
    LockPanel *lockPanel;
    QAction *eraseAction;
    PinPanel *pinPanel;
    ConfigDialog *configDialog;
    Console *console;
    PipeServer *pipeServer;
    QLocalSocket *pipeClient = nullptr;
    Ui::MainWindow *ui;

    std::unique_ptr<SessionTextSink> textSink;
    ConsoleInput *consoleInput;
    // The port given on the command line, and the "comport" setting it stands
    // in for; choosing another port in the dialog ends the override.
    QString portOverride;
    QString overriddenPort;
    // The port the settings (or the override) name, and the one opened for
    // it: the plain simulator port opens the selected chip's board.
    QString configuredPort;
    QString openedPort;
    std::unique_ptr<QTextDecoder> receivedDecoder;
    // The echo of what the pipe's client writes.
    std::unique_ptr<QTextDecoder> pipeDecoder;
    QProgressBar *progressBar;
    // Controls the method cannot use; they stay disabled whatever else happens.
    QList<QObject *> unusable;
    QHash<QObject *, QString> formToolTips;
    // The screen of a first start whose console is still to be fitted.
    QSize consoleFitScreen;
};
