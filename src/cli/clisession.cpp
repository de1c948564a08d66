#include "clisession.h"

#include "fusebytes.h"
#include "inputreader.h"
#include "interruptwatcher.h"
#include "messages.h"
#include "methodtable.h"
#include "portlist.h"
#include "programmingsession.h"
#include "progressreporter.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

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
      progressReporter(new ProgressReporter(err, options.quiet ? ProgressReporter::Silent
                                                               : ProgressReporter::styleFor(err))),
      session(new ProgrammingSession(this, this))
{
    // Blank until --device names one or the target's signature does.
    session->setDevice(DeviceInfo());
}

CliSession::~CliSession()
{
    delete session;
    delete progressReporter;
}

int CliSession::exec()
{
    report.insert(QStringLiteral("command"),
                  (QStringList{options.command} + options.arguments).join(QLatin1Char(' ')));
    QString catalogueError;
    int code = Usage;
    // What the method cannot do is refused before the port opens. The port
    // opens before the catalogue loads: a board that resets as its port
    // opens starts meanwhile.
    const bool usesPort = options.command != QLatin1String("ports");
    const QString refusal = usesPort ? methodRefusal() : QString();
    if (!refusal.isEmpty())
        code = fail(refusal);
    else if (usesPort && !openPort())
        code = Failure;
    else if (!session->loadCatalogue(&catalogueError))
        fail(catalogueError);
    else if (selectDevice())
        code = Success;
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
    const ProgrammingSession::Report &facts = session->report();
    if (facts.bridgeVersion >= 0)
        report.insert(QStringLiteral("bridgeVersion"), facts.bridgeVersion);
    if (!facts.signature.isEmpty())
        report.insert(QStringLiteral("signature"), facts.signature);
    if (!session->device().name.isEmpty() && !facts.signature.isEmpty())
        report.insert(QStringLiteral("device"), session->device().name);
    report.insert(QStringLiteral("ok"), code == Success);
    report.insert(QStringLiteral("exitCode"), code);
    if (options.json)
        out->write(QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n');
    return code;
}

// ---------------------------------------------------------------------------
// The session's lines

void CliSession::line(Kind kind, const QString &text)
{
    switch (kind) {
    case Kind::Result:
        if (!options.json)
            out->write(text.toUtf8() + '\n');
        break;
    case Kind::Detail:
    case Kind::Step:
        if (!options.quiet)
            err->write(text.toUtf8() + '\n');
        break;
    case Kind::Error:
        progressReporter->finish();
        err->write(text.toUtf8() + '\n');
        if (!report.contains(QStringLiteral("error")))
            report.insert(QStringLiteral("error"), text);
        break;
    }
}

void CliSession::progress(int done, int total)
{
    progressReporter->update(done, total);
}

void CliSession::received(const QByteArray &bytes)
{
    out->write(bytes);
    bytesReceived += bytes.size();
    if (lingerTimer && lingerTimer->isActive())
        lingerTimer->start();
}

int CliSession::fail(const QString &text)
{
    line(Kind::Error, text);
    return Failure;
}

// ---------------------------------------------------------------------------
// Steps shared by the commands

bool CliSession::selectDevice()
{
    if (options.deviceName.isEmpty())
        return true;
    DeviceInfo device;
    if (session->catalogue().findByName(options.deviceName, &device)) {
        session->setDevice(device);
        return true;
    }
    fail(QStringLiteral("unknown device: %1").arg(options.deviceName));
    return false;
}

QString CliSession::methodRefusal() const
{
    const MethodInfo *method = MethodTable::find(options.method, options.variant);
    if (!method)
        return QString();
    const QString &command = options.command;
    const bool image = command == QLatin1String("write") || command == QLatin1String("verify");
    const bool eeprom =
        (image && !options.eepromFile.isEmpty()) ||
        (command == QLatin1String("read") && options.arguments.first() == QLatin1String("eeprom"));
    if (eeprom && !method->can.eeprom)
        return Messages::tr("tr_err_methodnoeeprom");
    if (command == QLatin1String("fuses") && !method->can.fuses)
        return Messages::tr("tr_err_methodnofuses");
    if ((command == QLatin1String("reset") && !method->can.targetControl) ||
        (command == QLatin1String("run") && !method->can.monitor))
        return Messages::tr("tr_err_methodnotarget");
    return QString();
}

bool CliSession::openPort()
{
    report.insert(QStringLiteral("port"), options.port);
    const MethodInfo *method = MethodTable::find(options.method, options.variant);
    report.insert(QStringLiteral("method"), QLatin1String(method ? method->name : "async"));
    if (method && method->variantName)
        report.insert(QStringLiteral("variant"), QLatin1String(method->variantName));
    return session->open(options.port, options.baudRate, options.method, options.spiDelay, options.variant);
}

bool CliSession::finishTransfer(bool started)
{
    if (!started)
        return false;
    QEventLoop loop;
    bool ok = false;
    connect(session, &ProgrammingSession::finished, &loop, [&](bool result) {
        ok = result;
        loop.quit();
    });
    loop.exec();
    progressReporter->finish();
    return ok;
}

void CliSession::reportVerification()
{
    QJsonObject verify;
    for (const VerificationChain::Outcome &outcome : session->report().verified) {
        const ImageComparison &comparison = outcome.comparison;
        QJsonObject memory{{QStringLiteral("file"), outcome.path},
                           {QStringLiteral("bytes"), outcome.bytes},
                           {QStringLiteral("ok"), comparison.matches()}};
        if (!comparison.matches()) {
            memory.insert(QStringLiteral("firstAddress"), comparison.firstAddress);
            memory.insert(QStringLiteral("read"), comparison.readByte);
            memory.insert(QStringLiteral("expected"), comparison.expectedByte);
            memory.insert(QStringLiteral("differences"), comparison.differences);
        }
        verify.insert(outcome.flash ? QStringLiteral("flash") : QStringLiteral("eeprom"), memory);
    }
    if (!verify.isEmpty())
        report.insert(QStringLiteral("verify"), verify);
}

// ---------------------------------------------------------------------------
// Commands

int CliSession::info()
{
    if (!session->identify())
        return Failure;
    const DeviceInfo &device = session->device();
    line(Kind::Result, device.name);
    line(Kind::Result, Messages::tr("FlashROM:%1bytes * %2pages EEPROM:%3bytes")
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
    const bool started = writeFirst ? session->write(flashPath, options.eepromFile, options.verify)
                                    : session->verify(flashPath, options.eepromFile);
    const bool ok = finishTransfer(started);
    const ProgrammingSession::Report &facts = session->report();
    if (facts.flashBytes >= 0)
        report.insert(QStringLiteral("bytes"), facts.flashBytes);
    if (facts.eepromBytes >= 0)
        report.insert(QStringLiteral("eepromBytes"), facts.eepromBytes);
    reportVerification();
    return ok ? Success : Failure;
}

int CliSession::read()
{
    const bool flash = options.arguments.at(0) == QLatin1String("flash");
    const QString path = options.arguments.at(1);
    if (!finishTransfer(session->read(flash, path)))
        return Failure;
    report.insert(QStringLiteral("file"), path);
    report.insert(QStringLiteral("bytes"), session->report().readData.size());
    return Success;
}

int CliSession::fusesRead()
{
    unsigned char fuses[3] = {0xFF, 0xFF, 0xFF};
    if (!session->readFuses(fuses))
        return Failure;
    const DeviceInfo &device = session->device();
    static const char *const keys[3] = {"low", "high", "extended"};
    QJsonObject values;
    for (int g : device.fuseGroups) {
        values.insert(QLatin1String(keys[g]), int(fuses[g]));
        line(Kind::Result, QStringLiteral("%1 0x%2").arg(fuseGroupName(g), hexByte(fuses[g])));
        for (int b = 7; b >= 0; --b) {
            QString text = QStringLiteral("  bit%1 %2").arg(b).arg((fuses[g] >> b) & 1);
            const QString meaning = device.fuseBitText[size_t(g * 8 + b)].trimmed();
            if (!meaning.isEmpty())
                text += QLatin1Char(' ') + meaning;
            line(Kind::Result, text);
        }
    }
    report.insert(QStringLiteral("fuses"), values);
    return Success;
}

int CliSession::fusesWrite()
{
    // The device's rules judge the values: it must be known first.
    if (!session->prepare())
        return Failure;
    auto decide = [this](ProgrammingSession::FuseVerdict verdict, const QString &message) {
        if (verdict == ProgrammingSession::FuseVerdict::Refuse) {
            fail(message);
            return false;
        }
        if (!options.yes) {
            fail(message + QLatin1Char(' ') + tr("tr_err_fusewarning_needyes"));
            return false;
        }
        line(Kind::Step, message);
        return true;
    };
    const bool ok = session->writeFuses(options.fuses, decide);
    const ProgrammingSession::Report &facts = session->report();
    if (facts.fusesKnown) {
        report.insert(QStringLiteral("fuses"), QJsonObject{{QStringLiteral("low"), int(facts.fuses[0])},
                                                           {QStringLiteral("high"), int(facts.fuses[1])},
                                                           {QStringLiteral("extended"), int(facts.fuses[2])}});
    }
    return ok ? Success : Failure;
}

int CliSession::reset()
{
    if (!session->resetTarget(false))
        return Failure;
    line(Kind::Result, Messages::tr("tr_msg_completed"));
    return Success;
}

int CliSession::ports()
{
    const QStringList names = PortList::offered();
    for (const QString &name : names)
        line(Kind::Result, name);
    report.insert(QStringLiteral("ports"), QJsonArray::fromStringList(names));
    return Success;
}

int CliSession::run()
{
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
    QEventLoop loop;
    runLoop = &loop;
    connect(session, &ProgrammingSession::targetStopped, &loop, [this, &loop](bool ok) {
        targetOk = ok;
        loop.quit();
    });

    // From reset, so that the program is seen from its first byte even when
    // the target was already running; a chip that refuses programming mode
    // has been reset all the same.
    const bool started = session->startTarget(true);
    if (started) {
        reader.start();
        loop.exec();
    }
    runLoop = nullptr;
    pumpTimer = nullptr;
    lingerTimer = nullptr;
    report.insert(QStringLiteral("sent"), bytesSent);
    report.insert(QStringLiteral("received"), bytesReceived);
    return started && targetOk ? Success : Failure;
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
    while (!pendingInput.isEmpty() && !stopping && session->isTargetRunning()) {
        const QByteArray chunk = pendingInput.left(inputChunk);
        if (!session->sendText(chunk)) {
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
    session->stopTarget();
}
