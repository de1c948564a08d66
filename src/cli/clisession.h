#pragma once

#include "clioptions.h"
#include "devicecatalogue.h"
#include "deviceinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class ComThread;
class ProgressReporter;
class QEventLoop;
class QIODevice;
class QTimer;

// One run of the command-line programmer: opens the port, identifies the
// target as the connection test does and drives the command's sequence. Jobs
// run on ComThread's worker; their ThreadEvents arrive in event() on this
// object's thread, where a local event loop waits for each job to finish.
class CliSession : public QObject
{
    Q_OBJECT

public:
    enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

    CliSession(const CliOptions &options, QIODevice *in, QIODevice *out, QIODevice *err,
               QObject *parent = nullptr);
    ~CliSession() override;

    // Runs the command; returns the exit status.
    int exec();

protected:
    bool event(QEvent *event) override;

private:
    struct JobOutcome {
        int result = -1;
        QString message;
        QByteArray data;
    };

    int info();
    int write(bool writeFirst);
    int read();
    int fusesRead();
    int fusesWrite();
    int reset();
    int ports();
    int run();

    bool loadCatalogue();
    bool openPort();
    bool connectTarget(bool identify);
    bool loadImage(const QString &path, QByteArray *image);
    bool checkCapacity(const QString &path, const QByteArray &image, int capacity);
    bool runJob(bool started, JobOutcome *outcome);
    // Flash, then EEPROM when eeprom is not empty. written: right after
    // writing them in this run.
    bool verify(const QByteArray &flash, const QString &flashPath, const QByteArray &eeprom,
                const QString &eepromPath, bool written);
    QJsonObject fusesJson(const unsigned char fuses[3]) const;

    void sendInput(const QByteArray &bytes);
    void pumpInput();
    void stopTarget();

    void result(const QString &line);
    void message(const QString &line);
    int fail(const QString &line);

    CliOptions options;
    QIODevice *in;
    QIODevice *out;
    QIODevice *err;
    ProgressReporter *progress;
    ComThread *comThread;
    DeviceCatalogue catalogue;
    DeviceInfo device; // blank until identified; ComThread holds a pointer to it
    QJsonObject report;

    QEventLoop *jobLoop = nullptr;
    JobOutcome *jobOutcome = nullptr;

    // The run command.
    QEventLoop *runLoop = nullptr;
    QTimer *pumpTimer = nullptr;
    QTimer *lingerTimer = nullptr;
    QByteArray pendingInput;
    bool inputEnded = false;
    bool stopping = false;
    int monitorResult = 0;
    QString monitorMessage;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
};
