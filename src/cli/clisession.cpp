#include "clisession.h"

#include "comthread.h"
#include "fusebytes.h"
#include "hexwriter.h"
#include "imageload.h"
#include "imagemessages.h"
#include "inputreader.h"
#include "interruptwatcher.h"
#include "portlist.h"
#include "progressreporter.h"
#include "resources.h"
#include "tsanannotations.h"
#include "verificationchain.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// The window's own words: the same keys in the same context.
QString windowText(const char *key)
{
    return QCoreApplication::translate("MainWindow", key);
}

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// After the end of input, the target's last answers still come in: the run
// ends once the line has been quiet this long.
constexpr int lingerMs = 500;
// The send queue is full: try again after the monitor's next pass has taken it.
constexpr int pumpRetryMs = 20;
constexpr int inputChunk = 1024;

} // namespace

CliSession::CliSession(const CliOptions &options, QIODevice *in, QIODevice *out, QIODevice *err,
                       QObject *parent)
    : QObject(parent), options(options), in(in), out(out), err(err),
      progress(new ProgressReporter(err, options.quiet ? ProgressReporter::Silent
                                                       : ProgressReporter::styleFor(err))),
      comThread(new ComThread(this))
{
    comThread->setDevice(&device);
}

CliSession::~CliSession()
{
    if (comThread->isMonitorRunning())
        comThread->stopMonitor();
    comThread->wait();
    comThread->closePort();
    delete progress;
}

int CliSession::exec()
{
    report.insert(QStringLiteral("command"),
                  (QStringList{options.command} + options.arguments).join(QLatin1Char(' ')));
    int code = loadCatalogue() ? Success : Usage;
    if (code == Success) {
        const QString &command = options.command;
        if (command == QLatin1String("info"))
            code = info();
        else if (command == QLatin1String("write"))
            code = write(true);
        else if (command == QLatin1String("verify"))
            code = write(false);
        else if (command == QLatin1String("read"))
            code = read();
        else if (command == QLatin1String("fuses"))
            code = options.arguments.first() == QLatin1String("read") ? fusesRead() : fusesWrite();
        else if (command == QLatin1String("reset"))
            code = reset();
        else if (command == QLatin1String("ports"))
            code = ports();
        else
            code = run();
    }
    comThread->wait();
    report.insert(QStringLiteral("ok"), code == Success);
    report.insert(QStringLiteral("exitCode"), code);
    if (options.json)
        out->write(QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n');
    return code;
}

bool CliSession::event(QEvent *event)
{
    if (event->type() != ThreadEvent::eventType)
        return QObject::event(event);
    const auto *e = static_cast<ThreadEvent *>(event);
    tsanAcquire(event); // ComThread released it when posting
    if (e->kind == ComThread::Monitor) {
        if (e->finished) {
            monitorResult = e->result;
            monitorMessage = e->message;
            if (runLoop)
                runLoop->quit();
            return true;
        }
        const QByteArray text = e->data[0].toByteArray();
        out->write(text);
        bytesReceived += text.size();
        if (lingerTimer && lingerTimer->isActive())
            lingerTimer->start();
        return true;
    }
    if (!e->finished) {
        progress->update(e->done, e->total);
        return true;
    }
    if (jobOutcome) {
        jobOutcome->result = e->result;
        jobOutcome->message = e->message;
        jobOutcome->data = e->data[0].toByteArray();
        jobLoop->quit();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Output

void CliSession::result(const QString &line)
{
    if (!options.json)
        out->write(line.toUtf8() + '\n');
}

void CliSession::message(const QString &line)
{
    if (!options.quiet)
        err->write(line.toUtf8() + '\n');
}

int CliSession::fail(const QString &line)
{
    progress->finish();
    err->write(line.toUtf8() + '\n');
    if (!report.contains(QStringLiteral("error")))
        report.insert(QStringLiteral("error"), line);
    return Failure;
}

// ---------------------------------------------------------------------------
// Steps shared by the commands

bool CliSession::loadCatalogue()
{
    initKiploResources();
    // A catalogue beside the program replaces the compiled-in one.
    const QString local = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("device.xml"));
    const QString path = QFileInfo::exists(local) ? local : QStringLiteral(":/device.xml");
    QString errorMsg;
    if (!catalogue.load(path, &errorMsg)) {
        fail(QStringLiteral("%1: %2").arg(path, errorMsg));
        return false;
    }
    if (options.deviceName.isEmpty())
        return true;
    // By signature, so that a device built on a base gets the base's geometry.
    const QStringList list = catalogue.deviceList();
    for (int i = 0; i + 1 < list.size(); i += 2) {
        if (list.at(i).compare(options.deviceName, Qt::CaseInsensitive) == 0 &&
            catalogue.findBySignature(list.at(i + 1), &device))
            return true;
    }
    fail(QStringLiteral("unknown device: %1").arg(options.deviceName));
    return false;
}

bool CliSession::openPort()
{
    report.insert(QStringLiteral("port"), options.port);
    report.insert(QStringLiteral("method"),
                  options.method == SynchMode::Spi ? QStringLiteral("spi") : QStringLiteral("async"));
    if (comThread->openPort(options.port, options.baudRate, options.method, options.spiDelay))
        return true;
    fail(comThread->lastErrorText());
    return false;
}

bool CliSession::connectTarget(bool forInfo)
{
    // info reports as the connection test does; the other commands only
    // mention what they found on their way.
    auto say = [this, forInfo](const QString &line) { forInfo ? result(line) : message(line); };
    if (options.method == SynchMode::Async) {
        int version = 0;
        if (!comThread->readBridgeVersion(&version)) {
            fail(comThread->lastErrorText());
            return false;
        }
        report.insert(QStringLiteral("bridgeVersion"), version);
        say(QStringLiteral("Bridge version:%1").arg(version));
        comThread->resetTarget(false);
    }
    if (!comThread->programEnable()) {
        // The connection test goes on to the signature; programming does not.
        fail(comThread->lastErrorText());
        if (!forInfo)
            return false;
    }
    QString signature;
    if (!comThread->readSignature(&signature)) {
        fail(comThread->lastErrorText());
        return false;
    }
    report.insert(QStringLiteral("signature"), signature);
    say(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_msg_target_signature")) + signature);
    if (options.deviceName.isEmpty() && !catalogue.findBySignature(signature, &device)) {
        fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_target_unknown")) + signature);
        return false;
    }
    report.insert(QStringLiteral("device"), device.name);
    return true;
}

bool CliSession::loadImage(const QString &path, QByteArray *image)
{
    const ImageLoad load = loadImageFile(path);
    const QString error = imageLoadError(load, path);
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    *image = load.data;
    return true;
}

bool CliSession::checkCapacity(const QString &path, const QByteArray &image, int capacity)
{
    const QString error = imageCapacityError(path, image.size(), capacity);
    if (error.isEmpty())
        return true;
    fail(error);
    return false;
}

bool CliSession::runJob(bool started, JobOutcome *outcome)
{
    if (!started) {
        fail(comThread->lastErrorText());
        return false;
    }
    QEventLoop loop;
    jobLoop = &loop;
    jobOutcome = outcome;
    loop.exec();
    jobLoop = nullptr;
    jobOutcome = nullptr;
    progress->finish();
    if (outcome->result < 0) {
        fail(outcome->message);
        return false;
    }
    return true;
}

bool CliSession::verify(const QByteArray &flash, const QString &flashPath, const QByteArray &eeprom,
                        const QString &eepromPath, bool written)
{
    VerificationChain chain;
    chain.begin(flash, flashPath, eeprom, eepromPath, written, device.flashPageSize);
    while (!chain.isEmpty()) {
        const bool isFlash = chain.nextIsFlash();
        message(windowText(isFlash ? QT_TRANSLATE_NOOP("MainWindow", "tr_msg_startreadflash")
                                   : QT_TRANSLATE_NOOP("MainWindow", "tr_msg_startreadeep")));
        JobOutcome outcome;
        if (!runJob(chain.startNext(comThread, this), &outcome))
            return false;
        const VerificationChain::Outcome verified = chain.finish(outcome.data);
        const ImageComparison &comparison = verified.comparison;
        QJsonObject memory{{QStringLiteral("file"), verified.path},
                           {QStringLiteral("bytes"), verified.bytes},
                           {QStringLiteral("ok"), comparison.matches()}};
        if (!comparison.matches()) {
            memory.insert(QStringLiteral("firstAddress"), comparison.firstAddress);
            memory.insert(QStringLiteral("read"), comparison.readByte);
            memory.insert(QStringLiteral("expected"), comparison.expectedByte);
            memory.insert(QStringLiteral("differences"), comparison.differences);
        }
        QJsonObject verifyReport = report.value(QStringLiteral("verify")).toObject();
        verifyReport.insert(isFlash ? QStringLiteral("flash") : QStringLiteral("eeprom"), memory);
        report.insert(QStringLiteral("verify"), verifyReport);
        if (!comparison.matches()) {
            fail(verified.line);
            return false;
        }
        result(verified.line);
    }
    return true;
}

QJsonObject CliSession::fusesJson(const unsigned char fuses[3]) const
{
    return QJsonObject{{QStringLiteral("low"), int(fuses[0])},
                       {QStringLiteral("high"), int(fuses[1])},
                       {QStringLiteral("extended"), int(fuses[2])}};
}

// ---------------------------------------------------------------------------
// Commands

int CliSession::info()
{
    if (!openPort() || !connectTarget(true))
        return Failure;
    result(device.name);
    result(windowText("FlashROM:%1bytes * %2pages EEPROM:%3bytes")
               .arg(device.flashPageSize)
               .arg(device.flashPageCount)
               .arg(device.eepromSize()));
    report.insert(QStringLiteral("flash"), QJsonObject{{QStringLiteral("pageSize"), device.flashPageSize},
                                                       {QStringLiteral("pages"), device.flashPageCount},
                                                       {QStringLiteral("bytes"), device.flashSize()}});
    report.insert(QStringLiteral("eeprom"), QJsonObject{{QStringLiteral("pageSize"), device.eepromPageSize},
                                                        {QStringLiteral("pages"), device.eepromPageCount},
                                                        {QStringLiteral("bytes"), device.eepromSize()}});
    // A failed Programming Enable was reported on the way; it still fails the run.
    return report.contains(QStringLiteral("error")) ? Failure : Success;
}

int CliSession::write(bool writeFirst)
{
    const QString flashPath = options.arguments.first();
    const QString &eepromPath = options.eepromFile;
    const bool withEeprom = !eepromPath.isEmpty();
    if (withEeprom && options.method == SynchMode::Spi)
        return fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_notallowedeeponspi")));
    QByteArray flash;
    QByteArray eeprom;
    if (!loadImage(flashPath, &flash) || (withEeprom && !loadImage(eepromPath, &eeprom)))
        return Failure;
    if (!openPort() || !connectTarget(false))
        return Failure;
    if (!checkCapacity(flashPath, flash, device.flashSize()) ||
        (withEeprom && !checkCapacity(eepromPath, eeprom, device.eepromSize())))
        return Failure;
    report.insert(QStringLiteral("bytes"), flash.size());
    if (withEeprom)
        report.insert(QStringLiteral("eepromBytes"), eeprom.size());

    if (writeFirst) {
        message(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_write_bytes")).arg(flash.size()));
        JobOutcome outcome;
        if (!runJob(comThread->startWrite(this, flash, eeprom), &outcome))
            return Failure;
        const QString completed = windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_msg_completed"));
        if (!options.verify) {
            result(completed);
            return Success;
        }
        message(completed);
    }
    return verify(flash, flashPath, eeprom, eepromPath, writeFirst) ? Success : Failure;
}

int CliSession::read()
{
    const bool flash = options.arguments.at(0) == QLatin1String("flash");
    const QString path = options.arguments.at(1);
    if (!flash && options.method == SynchMode::Spi)
        return fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_notallowedeeponspi")));
    // Find out before reading the target that the file can be written at all;
    // the file itself is only replaced once the whole memory is in hand.
    if (!canReplaceFile(path))
        return fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_fileopen")) + path);
    if (!openPort() || !connectTarget(false))
        return Failure;
    message(windowText(flash ? QT_TRANSLATE_NOOP("MainWindow", "tr_msg_startreadflash")
                             : QT_TRANSLATE_NOOP("MainWindow", "tr_msg_startreadeep")));
    JobOutcome outcome;
    if (!runJob(flash ? comThread->startReadFlash(this) : comThread->startReadEeprom(this), &outcome))
        return Failure;
    const QByteArray &data = outcome.data;
    if (writeHexFile(QFile::encodeName(path).constData(),
                     reinterpret_cast<const unsigned char *>(data.constData()), data.size()) < 0)
        return fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_fileopen")) + path);
    report.insert(QStringLiteral("file"), path);
    report.insert(QStringLiteral("bytes"), data.size());
    result(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_msg_completed")));
    return Success;
}

int CliSession::fusesRead()
{
    if (!openPort() || !connectTarget(false))
        return Failure;
    unsigned char fuses[3];
    if (!comThread->readFuses(fuses))
        return fail(comThread->lastErrorText());
    report.insert(QStringLiteral("fuses"), fusesJson(fuses));
    message(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_msg_fuseread")));
    const char *captions[3] = {QT_TRANSLATE_NOOP("MainWindow", "tr_fuse_low"),
                               QT_TRANSLATE_NOOP("MainWindow", "tr_fuse_high"),
                               QT_TRANSLATE_NOOP("MainWindow", "tr_fuse_extended")};
    for (int g = 0; g < 3; ++g) {
        result(QStringLiteral("%1 0x%2").arg(windowText(captions[g]), hexByte(fuses[g])));
        for (int b = 7; b >= 0; --b) {
            QString line = QStringLiteral("  bit%1 %2").arg(b).arg((fuses[g] >> b) & 1);
            const QString text = device.fuseBitText[size_t(g * 8 + b)].trimmed();
            if (!text.isEmpty())
                line += QLatin1Char(' ') + text;
            result(line);
        }
    }
    return Success;
}

int CliSession::fusesWrite()
{
    if (!openPort() || !connectTarget(false))
        return Failure;
    QString ruleMessage;
    const int rule = catalogue.checkFuses(device.signature, fuseBitsOf(options.fuses), &ruleMessage);
    if (rule < 0)
        return fail(ruleMessage);
    if (rule == 0 && !options.yes)
        return fail(ruleMessage + QLatin1Char(' ') +
                    windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_fusewarning_needyes")));
    if (rule == 0)
        message(ruleMessage);
    if (!comThread->writeFuses(options.fuses))
        return fail(comThread->lastErrorText());
    unsigned char readBack[3];
    if (!comThread->readFuses(readBack))
        return fail(comThread->lastErrorText());
    report.insert(QStringLiteral("fuses"), fusesJson(readBack));
    const QStringList differences = fuseReadBackErrors(options.fuses, readBack);
    if (!differences.isEmpty())
        return fail(differences.join(QLatin1Char('\n')));
    result(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_msg_fusewrite")));
    return Success;
}

int CliSession::reset()
{
    if (options.method != SynchMode::Async)
        return fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_modenotasync")));
    if (!openPort())
        return Failure;
    if (!comThread->resetTarget(false))
        return fail(comThread->lastErrorText());
    result(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_msg_completed")));
    return Success;
}

int CliSession::ports()
{
    const QStringList names = PortList::offered();
    for (const QString &name : names)
        result(name);
    report.insert(QStringLiteral("ports"), QJsonArray::fromStringList(names));
    return Success;
}

int CliSession::run()
{
    if (options.method != SynchMode::Async)
        return fail(windowText(QT_TRANSLATE_NOOP("MainWindow", "tr_err_modenotasync")));
    if (!openPort())
        return Failure;
    InterruptWatcher interrupts;
    connect(&interrupts, &InterruptWatcher::interrupted, this, &CliSession::stopTarget);
    InputReader reader(in);
    connect(&reader, &InputReader::received, this, &CliSession::sendInput);
    connect(&reader, &InputReader::ended, this, [this] {
        inputEnded = true;
        pumpInput();
    });
    QTimer pump;
    pump.setSingleShot(true);
    connect(&pump, &QTimer::timeout, this, &CliSession::pumpInput);
    QTimer linger;
    linger.setSingleShot(true);
    linger.setInterval(lingerMs);
    connect(&linger, &QTimer::timeout, this, &CliSession::stopTarget);
    pumpTimer = &pump;
    lingerTimer = &linger;

    // From reset, so that the program is seen from its first byte even when
    // the target was already running; a chip that refuses programming mode
    // has been reset all the same.
    comThread->resetTarget(false);
    if (!comThread->startMonitor(this))
        return fail(comThread->lastErrorText());
    reader.start();
    QEventLoop loop;
    runLoop = &loop;
    loop.exec();
    runLoop = nullptr;
    pumpTimer = nullptr;
    lingerTimer = nullptr;

    report.insert(QStringLiteral("sent"), bytesSent);
    report.insert(QStringLiteral("received"), bytesReceived);
    if (monitorResult < 0)
        return fail(monitorMessage);
    // Back into programming mode, as the window does when its monitor stops.
    if (!comThread->resetTarget(false))
        return fail(comThread->lastErrorText());
    return Success;
}

void CliSession::sendInput(const QByteArray &bytes)
{
    QByteArray text = bytes;
    if (options.newlineCode != "\n")
        text.replace('\n', options.newlineCode);
    pendingInput.append(text);
    pumpInput();
}

void CliSession::pumpInput()
{
    while (!pendingInput.isEmpty() && !stopping && comThread->isMonitorRunning()) {
        const QByteArray chunk = pendingInput.left(inputChunk);
        if (!comThread->sendText(chunk)) {
            pumpTimer->start(pumpRetryMs);
            return;
        }
        bytesSent += chunk.size();
        pendingInput.remove(0, chunk.size());
    }
    if (inputEnded && pendingInput.isEmpty() && !stopping)
        lingerTimer->start();
}

void CliSession::stopTarget()
{
    if (stopping)
        return;
    stopping = true;
    pumpTimer->stop();
    lingerTimer->stop();
    // The job posts its finishing event before it ends; the run loop quits on it.
    comThread->stopMonitor();
}
