#pragma once

#include "configdata.h"
#include "deviceinfo.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class ComThread;
class ComThreadSink;
class ConfigDialog;
class Console;
class ConsoleInput;
class DeviceCatalogue;
class FunctionButton;
class QCheckBox;
class QLabel;
class QLocalServer;
class QLocalSocket;
class QTextDecoder;
class QTimer;
class WindowState;

namespace Ui {
class MainWindow;
}

// The application's window and the owner of everything that lives for the
// whole run: the form, the console, the pin buttons and fuse boxes, the
// configuration dialog, the device catalogue, the communication thread, the
// pin polling timer and the pipe server. Jobs report through ThreadEvents
// posted to the window and handled in event() on the GUI thread.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // portOverride: a port for this run instead of the "comport" setting,
    // never written to the settings file. pipeName: the pipe server's name;
    // only the tests pass another, so that parallel runs do not collide.
    explicit MainWindow(QWidget *parent = nullptr, const QString &portOverride = QString(),
                        const QString &pipeName = QStringLiteral("kiplo"));
    ~MainWindow() override;

    void setControlsEnabled(bool enabled);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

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

    void fillFusePanel();
    void fillPinGrid();
    void loadCatalogue();
    void restoreGuiState(const WindowState &state);
    WindowState guiState() const;
    void applySettings();
    QString openingReport() const;
    void handleMonitorEvent(int result, const QString &message, bool finished, const QByteArray &text);
    // Notes the job the window started, with the controls disabled.
    void jobStarted(int kind);
    bool transferRunning() const;
    // While a write or read runs: says so and returns true.
    bool refuseDuringTransfer();
    // Frees the port for closing: refuses while a write or read runs (with a
    // message) and stops a running target first.
    bool releasePort();

    QString newlineCode;
    QString iniPath;
    ConfigData settings;
    DeviceInfo currentDevice;
    QTimer *pinReadTimer;
    DeviceCatalogue *catalogue;
    ComThread *comThread;
    QCheckBox *fuseBoxes[24];
    FunctionButton *linkIndicator;
    QLabel *pinLabels[6];
    FunctionButton *pinButtons[6];
    ConfigDialog *configDialog;
    Console *console;
    bool verifyMode = false;
    QLocalServer *pipeServer;
    QLocalSocket *pipeClient = nullptr;
    Ui::MainWindow *ui;

    ComThreadSink *sink;
    ConsoleInput *consoleInput;
    // The port given on the command line, and the "comport" setting it stands
    // in for; choosing another port in the dialog ends the override.
    QString portOverride;
    QString overriddenPort;
    // The job the window started and has not yet seen finish (a JobType), 0 when none.
    int runningJob = 0;
    std::unique_ptr<QTextDecoder> receivedDecoder;
};
