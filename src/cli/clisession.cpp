// SPDX-License-Identifier: GPL-3.0-or-later
#include "clisession.h"

#include "bitlisting.h"
#include "fusebytes.h"
#include "interruptwatcher.h"
#include "messages.h"
#include "methodtable.h"
#include "portlist.h"
#include "programmingsession.h"
#include "progressreporter.h"
#include "targetconsole.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>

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
    const bool usesPort =
        options.command != QLatin1String("ports") && options.command != QLatin1String("devices");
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
        else if (command == QLatin1String("lock"))
            code = lock(options.arguments.first() == QLatin1String("write"));
        else if (command == QLatin1String("erase"))
            code = erase();
        else if (command == QLatin1String("devices"))
            code = devices();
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
    if (targetConsole)
        targetConsole->received(bytes.size());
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
    fail(tr("unknown device: %1").arg(options.deviceName));
    return false;
}

QString CliSession::methodRefusal() const
{
    const MethodInfo *method = MethodTable::find(options.connection.mode, options.connection.variant);
    if (!method)
        return QString();
    const QString &command = options.command;
    const bool image = command == QLatin1String("write") || command == QLatin1String("verify");
    const bool eeprom =
        (image && !options.eepromFile.isEmpty()) ||
        (command == QLatin1String("read") && options.arguments.first() == QLatin1String("eeprom"));
    QVector<Capability> needs;
    if (eeprom)
        needs << Capability::Eeprom;
    if (command == QLatin1String("fuses") || command == QLatin1String("lock"))
        needs << Capability::Fuses;
    if (command == QLatin1String("erase"))
        needs << Capability::ChipErase;
    if (command == QLatin1String("reset"))
        needs << Capability::TargetControl;
    if (command == QLatin1String("run"))
        needs << Capability::Monitor;
    for (Capability what : needs) {
        if (!method->can.has(what))
            return MethodTable::refusal(method, what);
    }
    return QString();
}

bool CliSession::openPort()
{
    if (!options.portChosen.isEmpty())
        line(Kind::Step, Messages::tr("tr_msg_soleusbport").arg(options.portChosen));
    report.insert(QStringLiteral("port"), options.connection.port);
    const MethodInfo *method = MethodTable::find(options.connection.mode, options.connection.variant);
    report.insert(QStringLiteral("method"), QLatin1String(method ? method->name : "async"));
    if (method && method->variantName)
        report.insert(QStringLiteral("variant"), QLatin1String(method->variantName));
    return session->open(options.connection);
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
    // --device names the chip expected: another one is refused, as write refuses it.
    if (!session->identify(!options.deviceName.isEmpty()))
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
    QJsonArray calibration;
    for (char byte : session->report().calibration)
        calibration.append(int(quint8(byte)));
    if (!calibration.isEmpty())
        report.insert(QStringLiteral("calibration"), calibration);
    // A failed Programming Enable was reported on the way; it still fails the run.
    return report.contains(QStringLiteral("error")) ? Failure : Success;
}

int CliSession::write(bool writeFirst)
{
    // Ctrl-C stops the transfer between pages and releases the chip. A press
    // while the chip is being prepared waits for the transfer's event loop,
    // where it finds the transfer running.
    InterruptWatcher interrupts;
    connect(&interrupts, &InterruptWatcher::interrupted, session, &ProgrammingSession::interrupt);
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
    if (facts.interrupted)
        return Interrupted;
    return ok ? Success : Failure;
}

int CliSession::read()
{
    InterruptWatcher interrupts;
    connect(&interrupts, &InterruptWatcher::interrupted, session, &ProgrammingSession::interrupt);
    const bool flash = options.arguments.at(0) == QLatin1String("flash");
    const QString path = options.arguments.at(1);
    if (!finishTransfer(session->read(flash, path, options.readFormat)))
        return session->report().interrupted ? Interrupted : Failure;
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
    for (int g : device.fuseGroups) {
        std::array<QString, 8> texts;
        std::copy_n(device.fuseBitText.begin() + g * 8, 8, texts.begin());
        // Bits without a description show as they always have: bare.
        for (const QString &text : bitListing(fuseGroupName(g), fuses[g], texts, {}, false))
            line(Kind::Result, text);
    }
    report.insert(QStringLiteral("fuses"), fusesJson(fuses));
    return Success;
}

int CliSession::fusesWrite()
{
    // The device's rules judge the values: it must be known first.
    if (!session->prepare())
        return Failure;
    // The bytes given go to the chip's fuse bytes in order.
    const DeviceInfo &device = session->device();
    if (options.fuseCount != device.fuseGroups.size()) {
        QStringList names;
        for (int group : device.fuseGroups)
            names << fuseGroupName(group);
        return fail(tr("%1 has %2 fuse bytes (%3): give %2")
                        .arg(device.name)
                        .arg(device.fuseGroups.size())
                        .arg(names.join(QStringLiteral(", "))));
    }
    unsigned char fuses[3] = {0xFF, 0xFF, 0xFF};
    for (int i = 0; i < options.fuseCount; ++i)
        fuses[device.fuseGroups.at(i)] = options.fuses[i];
    auto decide = [this](ProgrammingSession::FuseVerdict verdict, const QString &message) {
        if (verdict == ProgrammingSession::FuseVerdict::Refuse) {
            fail(message);
            return false;
        }
        return confirmed(message);
    };
    const bool ok = session->writeFuses(fuses, decide);
    const ProgrammingSession::Report &facts = session->report();
    if (facts.fusesKnown)
        report.insert(QStringLiteral("fuses"), fusesJson(facts.fuses));
    return ok ? Success : Failure;
}

bool CliSession::confirmed(const QString &message)
{
    if (!options.yes) {
        fail(message + QLatin1Char(' ') + tr("tr_err_fusewarning_needyes"));
        return false;
    }
    line(Kind::Step, message);
    return true;
}

QJsonObject CliSession::fusesJson(const unsigned char fuses[3]) const
{
    static const char *const keys[3] = {"low", "high", "extended"};
    QJsonObject values;
    for (int group : session->device().fuseGroups)
        values.insert(QLatin1String(keys[group]), int(fuses[group]));
    return values;
}

int CliSession::lock(bool write)
{
    // What the bits mean is the device's: it must be known first.
    if (!session->prepare())
        return Failure;
    unsigned char value = options.lockBits;
    const bool ok =
        write ? session->writeLockBits(value, [this](const QString &message) { return confirmed(message); })
              : session->readLockBits(&value);
    const int read = session->report().lockBits;
    if (read >= 0)
        report.insert(QStringLiteral("lock"), read);
    if (!ok)
        return Failure;
    if (!write) {
        const DeviceInfo &device = session->device();
        for (const QString &text :
             bitListing(QStringLiteral("lock"), read, device.lockBitText, device.lockBitName, true))
            line(Kind::Result, text);
    }
    return Success;
}

int CliSession::erase()
{
    if (!session->erase())
        return Failure;
    report.insert(QStringLiteral("eepromErased"), session->report().eepromErased);
    return Success;
}

int CliSession::devices()
{
    QJsonArray list;
    for (const DeviceInfo &device : session->catalogue().devices()) {
        line(Kind::Result, QStringLiteral("%1 %2 flash %3 eeprom %4")
                               .arg(device.name, -12)
                               .arg(device.signature)
                               .arg(device.flashSize(), 6)
                               .arg(device.eepromSize(), 5));
        list.append(QJsonObject{{QStringLiteral("name"), device.name},
                                {QStringLiteral("signature"), device.signature},
                                {QStringLiteral("flash"), device.flashSize()},
                                {QStringLiteral("eeprom"), device.eepromSize()},
                                {QStringLiteral("aliases"), QJsonArray::fromStringList(device.aliases)}});
    }
    report.insert(QStringLiteral("devices"), list);
    return Success;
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
    QStringList names = PortList::simulated();
    QStringList labels = names;
    if (!options.simulatedPorts) {
        names.clear();
        labels.clear();
        for (const PortInfo &port : PortList::offeredPorts()) {
            names << port.name;
            labels << PortList::label(port);
        }
    }
    for (const QString &label : labels)
        line(Kind::Result, label);
    report.insert(QStringLiteral("ports"), QJsonArray::fromStringList(names));
    if (!options.simulatedPorts)
        report.insert(QStringLiteral("labels"), QJsonArray::fromStringList(labels));
    return Success;
}

int CliSession::run()
{
    TargetConsole console(session, in, options.newlineCode);
    targetConsole = &console;
    const bool ok = console.run();
    targetConsole = nullptr;
    report.insert(QStringLiteral("sent"), console.bytesSent());
    report.insert(QStringLiteral("received"), console.bytesReceived());
    return ok ? Success : Failure;
}
