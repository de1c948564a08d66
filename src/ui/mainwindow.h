#pragma once

#include "configdata.h"
#include "deviceinfo.h"
#include "verificationchain.h"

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
class PipeServer;
class QCheckBox;
class QLabel;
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

// The application's window and the owner of everything that lives for the
// whole run: the form, the console, the pin buttons and fuse boxes, the
// configuration dialog, the device catalogue, the communication thread, the
// pin polling timer and the pipe server. Jobs report through ThreadEvents
// posted to the window and handled in event() on the GUI thread. A write with
// verification runs as a chain of jobs on one set of disabled controls: the
// write, the flash read, the EEPROM read, each compared with the image held
// since the write.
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

    void fillFusePanel();
    void fillPinGrid();
    void loadCatalogue();
    void restoreGuiState(const WindowState &state);
    WindowState guiState() const;
    void fitFusePane();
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

    // Programming operations.
    QByteArray loadImage(const QString &path);
    // Prints the refusal of an image larger than capacity (when the device gives one).
    bool imageFits(const QString &path, const QByteArray &image, int capacity);
    void selectFile(QLineEdit *edit);
    void startRead(bool flash, const QString &path);
    void showProgress(int done, int total);
    void writeFinished(int result, const QString &message);
    void readFinished(int result, const QString &message, const QByteArray &data);
    void startNextVerification();
    // The write, its verification or a read has ended: the controls come back;
    // after a completed write the target starts when the settings ask for it.
    void transferEnded(bool writeCompleted);
    static QString droppedImagePath(const QMimeData *mime);

    void showFuses(const unsigned char fuses[3]);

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
    PipeServer *pipeServer;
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
    // The echo of what the pipe's client writes.
    std::unique_ptr<QTextDecoder> pipeDecoder;
    QProgressBar *progressBar;
    // The memories still to verify after a write, with the images written.
    VerificationChain verification;
    // Where a running plain read saves what it reads.
    QString readPath;
};
