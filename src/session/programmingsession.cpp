// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmingsession.h"

#include "comthread.h"
#include "configstore.h"
#include "flashsections.h"
#include "fusebytes.h"
#include "imageload.h"
#include "imagemessages.h"
#include "messages.h"
#include "methodtable.h"
#include "resources.h"

#include <QCoreApplication>
#include <QDir>

ProgrammingSession::ProgrammingSession(SessionSink *sink, QObject *parent)
    : QObject(parent), sink(sink), thread(new ComThread(this))
{
    connect(thread, &ComThread::jobEvent, this, [this](const ThreadEvent &e) {
        if (e.finished && e.result == ComThread::Interrupted)
            return transferInterrupted(e.kind, e.done, e.data[1].toInt(), e.data[2].toInt(),
                                       e.data[3].toBool());
        onJobEvent(e.kind, e.finished, e.result, e.message, e.done, e.total, e.data[0].toByteArray());
    });
}

ProgrammingSession::~ProgrammingSession()
{
    // The worker posts to the thread object: no job may outlive it.
    thread->stopMonitor();
    thread->closePort();
}

bool ProgrammingSession::error(const QString &text)
{
    sink->line(SessionSink::Kind::Error, text);
    return false;
}

void ProgrammingSession::say(SessionSink::Kind kind, const QString &text)
{
    sink->line(kind, text);
}

// ---------------------------------------------------------------------------
// Catalogue and device

bool ProgrammingSession::loadCatalogue(QString *errorLine)
{
    // A catalogue beside the program replaces the compiled-in one; one that
    // is there but broken is reported and not replaced.
    initKiploResources();
    const QString path = QDir(ConfigStore::programDirectory()).absoluteFilePath(QStringLiteral("device.xml"));
    QString message;
    int line = 0;
    if (devices.load(path, &message, &line))
        return true;
    if (line < 0)
        return devices.load(QStringLiteral(":/device.xml"));
    *errorLine = QStringLiteral("xml failed line %1:%2").arg(line).arg(message);
    return false;
}

void ProgrammingSession::setDevice(const DeviceInfo &device)
{
    thread->setDevice(device);
}

const DeviceInfo &ProgrammingSession::device() const
{
    return thread->device();
}

// ---------------------------------------------------------------------------
// The port

Connection ProgrammingSession::storedConnection(const ConfigData &settings)
{
    Connection connection;
    connection.port = settings.value(SettingsKey::comPort).toString();
    const int mode = settings.value(SettingsKey::synchMode).toInt();
    connection.mode = MethodTable::find(mode) ? mode : int(SynchMode::Async);
    const MethodInfo *variant =
        MethodTable::findVariant(connection.mode, settings.value(SettingsKey::variant).toString());
    connection.variant = variant ? variant->variant : 0;
    connection.baudRate = settings.value(SettingsKey::baudRate).toInt();
    connection.spiDelayUs = settings.value(SettingsKey::spiDelay).toInt();
    return connection;
}

bool ProgrammingSession::open(const Connection &connection)
{
    if (thread->openPort(connection))
        return true;
    return error(thread->lastErrorText());
}

bool ProgrammingSession::release()
{
    if (busy)
        return error(ComThread::tr("tr_err_jobrunning"));
    if (thread->isMonitorRunning()) {
        thread->stopMonitor();
        // The job's last events now, while the port is still open: the
        // target goes back into programming mode before the port closes.
        QCoreApplication::sendPostedEvents(thread, ThreadEvent::eventType);
    }
    return true;
}

void ProgrammingSession::close()
{
    thread->closePort();
}

bool ProgrammingSession::isOpen() const
{
    return thread->isOpen();
}

const MethodInfo *ProgrammingSession::method() const
{
    return thread->method();
}

QString ProgrammingSession::openingReport() const
{
    const QString opened = Messages::tr("tr_msg_comportopened");
    if (thread->mode() == SynchMode::Spi)
        return opened + QStringLiteral(" %1 SPI").arg(thread->portPath());
    return opened + QStringLiteral(" %1 %2bps").arg(thread->portPath()).arg(thread->portRate());
}

QString ProgrammingSession::lastErrorText() const
{
    return thread->lastErrorText();
}

// ---------------------------------------------------------------------------
// Connecting

bool ProgrammingSession::connectTarget(Purpose purpose, bool selectedMustMatch)
{
    const SessionSink::Kind kind =
        purpose == Purpose::Identify ? SessionSink::Kind::Result : SessionSink::Kind::Detail;
    facts.bridgeVersion = -1;
    facts.signature.clear();
    if (!thread->purge())
        return error(thread->lastErrorText());
    const MethodInfo *info = thread->method();
    if (info && info->can.bridgeVersion) {
        int version = 0;
        if (!thread->readBridgeVersion(&version))
            return error(thread->lastErrorText());
        facts.bridgeVersion = version;
        say(kind, QStringLiteral("Bridge version:%1").arg(version));
        thread->resetTarget(false);
    }
    // The connection test goes on to the signature; programming reads it
    // too, only to tell a chip that is not there from one that refused.
    const bool enabled = thread->programEnable();
    const QString enableError = enabled ? QString() : thread->lastErrorText();
    if (!enabled)
        error(enableError);
    QString signature;
    if (!thread->readSignature(&signature)) {
        // Each cause is said once.
        const QString why = thread->lastErrorText();
        return (enabled || purpose == Purpose::Identify) && why != enableError ? error(why) : false;
    }
    facts.signature = signature;
    say(kind, Messages::tr("tr_msg_target_signature") + signature);
    // What a chip tells of itself beside its signature (a UPDI chip's SIB
    // and serial number).
    const QString identity = thread->chipIdentity();
    if (!identity.isEmpty())
        say(kind, identity);
    // The lines read all zeros (nothing drives MISO) or all ones (a line
    // held high) when no chip answers: no chip, no power, reset disabled.
    if (signature == QLatin1String("000000") || signature == QLatin1String("FFFFFF")) {
        facts.signature.clear();
        return error(Messages::tr("tr_err_nochip").arg(signature));
    }
    if (!enabled && purpose == Purpose::Program)
        return false;

    DeviceInfo found;
    const bool known = devices.findBySignature(signature, &found);
    const DeviceInfo &selected = thread->device();
    const bool mustMatch = purpose == Purpose::Program || selectedMustMatch;
    if (!mustMatch || selected.signature.isEmpty()) {
        if (known && selected.signature.isEmpty())
            thread->setDevice(found);
        emit signatureRead(signature);
        if (known)
            return purpose == Purpose::Program || readCalibration();
        error(Messages::tr("tr_err_target_unknown") + signature);
        // A chip the catalogue lacks can be added to it.
        return error(Messages::tr("tr_err_catalogue_hint").arg(signature));
    }
    // Writing one chip with another's page size corrupts it.
    if (signature == selected.signature)
        return purpose == Purpose::Program || readCalibration();
    const QString chip = known ? found.name : Messages::tr("tr_err_target_unknown");
    return error(
        Messages::tr("tr_err_devicemismatch").arg(chip, signature, selected.name, selected.signature));
}

bool ProgrammingSession::readCalibration()
{
    // Only a method that reaches the chip's instructions can ask.
    const MethodInfo *info = thread->method();
    if (!info || !info->can.fuses)
        return true;
    QByteArray bytes;
    if (!thread->readCalibration(&bytes))
        return error(thread->lastErrorText());
    facts.calibration = bytes;
    // A chip without calibration bytes over this method has no line for them.
    if (bytes.isEmpty())
        return true;
    QStringList values;
    for (char byte : bytes)
        values << QString::asprintf("%02X", quint8(byte));
    say(SessionSink::Kind::Result, Messages::tr("tr_msg_calibration").arg(values.join(QLatin1Char(' '))));
    return true;
}

ProgrammingSession::ChipRelease::~ChipRelease()
{
    if (!session->busy)
        session->thread->leaveProgramming();
}

bool ProgrammingSession::identify(bool selectedMustMatch)
{
    prepared = false;
    const ChipRelease release(this);
    return checkIdle() && connectTarget(Purpose::Identify, selectedMustMatch);
}

bool ProgrammingSession::prepare()
{
    prepared = checkIdle() && connectTarget(Purpose::Program);
    return prepared;
}

bool ProgrammingSession::ensurePrepared()
{
    if (prepared) {
        prepared = false;
        return checkIdle();
    }
    return checkIdle() && connectTarget(Purpose::Program);
}

bool ProgrammingSession::checkIdle()
{
    if (busy)
        return error(ComThread::tr("tr_err_jobrunning"));
    if (thread->isMonitorRunning())
        return error(ComThread::tr("tr_err_targetrunning"));
    return true;
}

// ---------------------------------------------------------------------------
// Fuses and reset

bool ProgrammingSession::refuseWithout(Capability what, bool unknownMethodMay)
{
    const MethodInfo *info = thread->method();
    if (info ? info->can.has(what) : unknownMethodMay)
        return false;
    error(MethodTable::refusal(info, what));
    return true;
}

bool ProgrammingSession::readFuses(QByteArray *fuses)
{
    const ChipRelease release(this);
    if (refuseWithout(Capability::Fuses, true) || !ensurePrepared())
        return false;
    const bool read = thread->readFuses(fuses);
    if (!read)
        return error(thread->lastErrorText());
    facts.fusesKnown = true;
    facts.fuses = *fuses;
    say(SessionSink::Kind::Step, Messages::tr("tr_msg_fuseread"));
    return true;
}

ProgrammingSession::FuseVerdict ProgrammingSession::checkFuses(const QByteArray &fuses,
                                                               QString *message) const
{
    const DeviceInfo &device = thread->device();
    QStringList messages;
    int rule = 1;
    if (device.programmingInterface == DeviceInfo::Interface::Updi) {
        const QByteArray values = fuses.leftJustified(device.fuseByteCount(), char(0xFF), true);
        rule = devices.judgeConfig(device.signature, values, &messages);
        if (rule >= 0) {
            const QByteArray current = facts.fusesKnown ? facts.fuses : QByteArray();
            const QStringList asked =
                FlashSections::questions(device, values, current, facts.flashImage.size());
            if (!asked.isEmpty()) {
                messages = (rule == 0 ? messages : QStringList()) + asked;
                rule = 0;
            }
        }
    } else {
        // Only the bytes the chip has are judged; the others are not written.
        unsigned char judged[3] = {0xFF, 0xFF, 0xFF};
        for (int group : device.fuseGroups) {
            if (group < fuses.size())
                judged[group] = uchar(fuses.at(group));
        }
        rule = devices.judgeFuses(device.signature, fuseBitsOf(judged), &messages);
    }
    *message = messages.join(QLatin1Char('\n'));
    if (rule < 0)
        return FuseVerdict::Refuse;
    return rule == 0 ? FuseVerdict::Ask : FuseVerdict::Write;
}

bool ProgrammingSession::writeFuses(const QByteArray &fuses, const FuseDecision &decide)
{
    const ChipRelease release(this);
    if (refuseWithout(Capability::Fuses, true))
        return false;
    // The rules of the selected device decide before anything is sent.
    QString message;
    const FuseVerdict verdict = checkFuses(fuses, &message);
    if (verdict != FuseVerdict::Write && !decide(verdict, message)) {
        prepared = false;
        return false;
    }
    if (!ensurePrepared())
        return false;
    const QByteArray written = fuses.leftJustified(thread->device().fuseByteCount(), char(0xFF), true);
    // A chip need not take what it is sent (a bit it keeps, a chip locked
    // out): what counts is what it holds now.
    QByteArray readBack = written;
    const bool done = thread->writeFuses(written) && thread->readFuses(&readBack);
    if (!done)
        return error(thread->lastErrorText());
    facts.fusesKnown = true;
    facts.fuses = readBack;
    const QStringList differences = fuseReadBackErrors(thread->device(), written, readBack);
    for (const QString &line : differences)
        error(line);
    if (!differences.isEmpty())
        return false;
    say(SessionSink::Kind::Result, Messages::tr("tr_msg_fusewrite"));
    return true;
}

bool ProgrammingSession::resetTarget(bool keepRunning)
{
    if (refuseWithout(Capability::TargetControl))
        return false;
    if (thread->resetTarget(keepRunning))
        return true;
    return error(thread->lastErrorText());
}

// ---------------------------------------------------------------------------
// Lock bits and Chip Erase

bool ProgrammingSession::checkReadable()
{
    const MethodInfo *info = thread->method();
    if (!info || !info->can.fuses || !thread->device().hasLockBits)
        return true;
    unsigned char lock = 0xFF;
    if (!thread->readLockBits(&lock))
        return error(thread->lastErrorText());
    facts.lockBits = lock;
    // LB1 and LB2 programmed: the chip answers reads with nothing of its memories.
    const int lb1 = thread->device().lockBitIndex(QStringLiteral("LB1"));
    const int lb2 = thread->device().lockBitIndex(QStringLiteral("LB2"));
    if (lb1 < 0 || lb2 < 0 || (lock >> lb1 & 1) || (lock >> lb2 & 1))
        return true;
    return error(Messages::tr("tr_err_readlocked").arg(QString::asprintf("%02X", lock)));
}

bool ProgrammingSession::readLockBits(unsigned char *value)
{
    const ChipRelease release(this);
    if (refuseWithout(Capability::Fuses))
        return false;
    if (!ensurePrepared())
        return false;
    if (!thread->readLockBits(value))
        return error(thread->lastErrorText());
    facts.lockBits = *value;
    say(SessionSink::Kind::Step, Messages::tr("tr_msg_lockread"));
    return true;
}

bool ProgrammingSession::lockBitsRestrict(unsigned char value, QString *message) const
{
    const DeviceInfo &device = thread->device();
    QStringList meanings;
    for (int bit = 7; bit >= 0; --bit) {
        if (device.lockBitName[size_t(bit)].isEmpty() || (value >> bit & 1))
            continue;
        const QString text = device.lockBitText[size_t(bit)];
        meanings << (text.isEmpty() ? device.lockBitName[size_t(bit)] : text);
    }
    if (meanings.isEmpty())
        return false;
    *message = Messages::tr("tr_msg_lockwarning").arg(meanings.join(QLatin1Char('\n')));
    return true;
}

bool ProgrammingSession::writeLockBits(unsigned char value,
                                       const std::function<bool(const QString &)> &decide)
{
    const ChipRelease release(this);
    if (refuseWithout(Capability::Fuses))
        return false;
    QString message;
    if (lockBitsRestrict(value, &message) && !decide(message)) {
        prepared = false;
        return false;
    }
    if (!ensurePrepared())
        return false;
    if (!thread->writeLockBits(value))
        return error(thread->lastErrorText());
    unsigned char readBack = 0xFF;
    if (!thread->readLockBits(&readBack))
        return error(thread->lastErrorText());
    facts.lockBits = readBack;
    // Only the device's own bits count: the others read as the chip has them.
    const unsigned char named = thread->device().lockBitMask();
    if ((readBack & named) != (value & named))
        return error(Messages::tr("tr_err_lockreadback")
                         .arg(QString::asprintf("%02X", value), QString::asprintf("%02X", readBack)));
    say(SessionSink::Kind::Result, Messages::tr("tr_msg_lockwrite"));
    return true;
}

bool ProgrammingSession::erase(bool unlockLocked)
{
    const ChipRelease release(this);
    if (refuseWithout(Capability::ChipErase))
        return false;
    const MethodInfo *info = thread->method();
    // A locked chip answers only to its erase, which unlocks it.
    const bool prepared = ensurePrepared();
    if (!prepared && (!thread->chipLocked() || !unlockLocked))
        return thread->chipLocked() ? error(Messages::tr("tr_err_lockederase_needyes")) : false;
    // The EEPROM goes with the flash unless EESAVE keeps it: the fuse says
    // (programmed, 0, on the classic chips; set, 1, in a UPDI chip's
    // SYSCFG0). Erasing a locked chip takes the EEPROM whatever it says.
    const DeviceInfo &device = thread->device();
    const int eesave = device.fuseBitIndex(QStringLiteral("EESAVE"));
    const int syscfg0 = device.configByteIndex(QStringLiteral("SYSCFG0"));
    bool keepsEeprom = false;
    if (prepared && (eesave >= 0 || syscfg0 >= 0) && info->can.fuses) {
        QByteArray fuses;
        if (!thread->readFuses(&fuses))
            return error(thread->lastErrorText());
        keepsEeprom = eesave >= 0 ? !(uchar(fuses.at(eesave / 8)) >> (eesave % 8) & 1)
                                  : (uchar(fuses.at(syscfg0)) & 1) != 0;
    }
    if (!thread->chipErase())
        return error(thread->lastErrorText());
    facts.eepromErased = !keepsEeprom;
    say(SessionSink::Kind::Result,
        Messages::tr(keepsEeprom ? QT_TRANSLATE_NOOP("Messages", "tr_msg_erased_eepromkept")
                                 : QT_TRANSLATE_NOOP("Messages", "tr_msg_erased")));
    return true;
}

// ---------------------------------------------------------------------------
// Pins and the running target

bool ProgrammingSession::readPins(int states[6])
{
    return thread->readPins(states);
}

bool ProgrammingSession::setPinDirections(const int functions[4])
{
    return thread->setPinDirections(functions);
}

bool ProgrammingSession::setPinLevels(const int states[4])
{
    return thread->setPinLevels(states);
}

bool ProgrammingSession::sendText(const QByteArray &bytes)
{
    return thread->sendText(bytes);
}

bool ProgrammingSession::startTarget(bool fromReset)
{
    if (busy)
        return error(ComThread::tr("tr_err_jobrunning"));
    if (refuseWithout(Capability::Monitor))
        return false;
    if (fromReset)
        thread->resetTarget(false);
    if (!thread->startMonitor())
        return error(thread->lastErrorText());
    emit targetStarted();
    return true;
}

void ProgrammingSession::stopTarget()
{
    // The job ends at its next pass; its last events follow.
    thread->stopMonitor();
}

bool ProgrammingSession::isTargetRunning() const
{
    return thread->isMonitorRunning();
}

void ProgrammingSession::monitorEvent(bool isFinished, int result, const QString &message,
                                      const QByteArray &text)
{
    if (!isFinished) {
        sink->received(text);
        return;
    }
    if (result < 0) {
        // The line failed under the running target.
        error(message);
        emit targetStopped(false);
        return;
    }
    // A boot loader's board goes on running its application: a reset would
    // only restart it, and where the line has no reset lines (a
    // pseudo-terminal) the running application would be taken for a boot
    // loader that does not answer.
    const MethodInfo *info = thread->method();
    if (info && !info->can.stopsTarget) {
        emit targetStopped(true);
        return;
    }
    if (!thread->resetTarget(false)) {
        error(thread->lastErrorText());
        emit targetStopped(false);
        return;
    }
    thread->programEnable();
    emit targetStopped(true);
}

// ---------------------------------------------------------------------------
// Transfers

bool ProgrammingSession::loadImage(const QString &path, bool eeprom, ImageLoad *load, MemoryImage *image)
{
    *load = loadImageFile(path);
    const QString message = imageLoadError(*load, path);
    if (!message.isEmpty())
        return error(message);
    *image = eeprom && load->format == ImageLoad::Elf ? load->eeprom : MemoryImage{load->data, load->named};
    if (image->isEmpty())
        return error(Messages::tr("tr_err_imageempty") + path);
    return true;
}

bool ProgrammingSession::checkCapacity(const QString &path, const MemoryImage &image, int capacity)
{
    const QString message = imageCapacityError(path, image.size(), capacity);
    return message.isEmpty() || error(message);
}

bool ProgrammingSession::startTransfer(bool started)
{
    if (!started) {
        verification.clear();
        return error(thread->lastErrorText());
    }
    if (!busy) {
        busy = true;
        interruptAsked = false;
        facts.interrupted = false;
        emit busyChanged(true);
    }
    return true;
}

void ProgrammingSession::interrupt()
{
    if (!busy)
        return;
    interruptAsked = true;
    thread->interruptTransfer();
}

void ProgrammingSession::transferInterrupted(int kind, int pages, int firstPage, int lastPage, bool eeprom)
{
    facts.interrupted = true;
    QString text;
    if (kind == ComThread::Write) {
        const bool erases = thread->method() && thread->method()->can.chipErase;
        if (eeprom)
            text = Messages::tr("tr_msg_interrupted_eeprom");
        else if (pages > 0)
            text = Messages::tr("tr_msg_interrupted_flash")
                       .arg(firstPage)
                       .arg(lastPage)
                       .arg(thread->device().flashPageCount);
        else if (pages == 0 && erases)
            text = Messages::tr("tr_msg_interrupted_erased");
        else
            text = Messages::tr("tr_msg_interrupted_nothing");
    } else if (!verification.isEmpty()) {
        text = Messages::tr("tr_msg_interrupted_verify");
    } else {
        text = Messages::tr("tr_msg_interrupted_read").arg(readPath);
    }
    verification.clear();
    error(text);
    end(false);
}

bool ProgrammingSession::prepareImages(const QString &flashPath, const QString &eepromPath,
                                       FileEeprom fileEeprom, MemoryImage *flash, MemoryImage *eeprom,
                                       QString *eepromLabel)
{
    if (!checkIdle())
        return false;
    const bool separateEeprom = !eepromPath.isEmpty();
    const bool canEeprom = !thread->method() || thread->method()->can.eeprom;
    if ((separateEeprom || fileEeprom == FileEeprom::Required) && refuseWithout(Capability::Eeprom, true))
        return false;
    ImageLoad flashLoad;
    ImageLoad eepromLoad;
    if (!loadImage(flashPath, false, &flashLoad, flash) ||
        (separateEeprom && !loadImage(eepromPath, true, &eepromLoad, eeprom)))
        return false;
    const MemoryImage &carried = flashLoad.eeprom;
    // The EEPROM box asks for an EEPROM image: without a file of its own the
    // flash file must carry one.
    if (!separateEeprom && fileEeprom == FileEeprom::Required && carried.isEmpty())
        return error(Messages::tr("tr_err_fileopen"));
    if (!ensurePrepared())
        return false;
    // Refused before anything is erased.
    const DeviceInfo &device = thread->device();
    const QString fileSignature = flashLoad.signatureText();
    if (!fileSignature.isEmpty() && fileSignature != device.signature)
        return error(Messages::tr("tr_err_filesignature").arg(fileSignature, device.name, device.signature) +
                     flashPath);
    *eepromLabel = eepromPath;
    QString eepromNote;
    if (!carried.isEmpty() && separateEeprom && eepromPath != flashPath) {
        eepromNote = Messages::tr("tr_msg_fileeeprom_other").arg(carried.size()).arg(eepromPath);
    } else if (!carried.isEmpty() && !separateEeprom) {
        if (fileEeprom == FileEeprom::LeftOut) {
            eepromNote = Messages::tr("tr_msg_fileeeprom_unchecked").arg(carried.size());
        } else if (!canEeprom) {
            eepromNote = Messages::tr("tr_msg_fileeeprom_nomethod").arg(carried.size());
        } else {
            eepromNote = Messages::tr("tr_msg_fileeeprom").arg(carried.size());
            *eeprom = carried;
            *eepromLabel = flashPath;
        }
    }
    const bool withEeprom = !eeprom->isEmpty();
    if (!checkCapacity(flashPath, *flash, device.flashSize()) ||
        (withEeprom && !checkCapacity(*eepromLabel, *eeprom, device.eepromSize())))
        return false;
    // A file's fuse values and lock byte are the user's to write, knowingly.
    for (const QString &note : {eepromNote, fileFusesLine(flashLoad.fuses), fileLockLine(flashLoad.lock)}) {
        if (!note.isEmpty())
            say(SessionSink::Kind::Step, note);
    }
    facts.flashBytes = flash->size();
    facts.eepromBytes = withEeprom ? eeprom->size() : -1;
    facts.flashImage = *flash;
    facts.eepromImage = *eeprom;
    facts.verified.clear();
    return true;
}

bool ProgrammingSession::write(const QString &flashPath, const QString &eepromPath, bool verify,
                               FileEeprom fileEeprom)
{
    const ChipRelease release(this);
    MemoryImage flash;
    MemoryImage eeprom;
    QString eepromLabel;
    if (!prepareImages(flashPath, eepromPath, fileEeprom, &flash, &eeprom, &eepromLabel))
        return false;
    const DeviceInfo &device = thread->device();
    facts.lastTransfer = Report::Transfer::Write;
    say(SessionSink::Kind::Step, Messages::tr("tr_write_bytes").arg(flash.size()));
    const bool erases = thread->method() && thread->method()->can.chipErase;
    if (verify)
        verification.begin(flash, flashPath, eeprom, eepromLabel,
                           erases ? VerificationChain::Written::AfterChipErase
                                  : VerificationChain::Written::NamedPages,
                           device.flashPageSize);
    else
        verification.clear();
    return startTransfer(thread->startWrite(flash, eeprom));
}

bool ProgrammingSession::verify(const QString &flashPath, const QString &eepromPath, FileEeprom fileEeprom)
{
    const ChipRelease release(this);
    MemoryImage flash;
    MemoryImage eeprom;
    QString eepromLabel;
    if (!prepareImages(flashPath, eepromPath, fileEeprom, &flash, &eeprom, &eepromLabel) || !checkReadable())
        return false;
    const DeviceInfo &device = thread->device();
    facts.lastTransfer = Report::Transfer::Verify;
    verification.begin(flash, flashPath, eeprom, eepromLabel, VerificationChain::Written::No,
                       device.flashPageSize);
    sayReadStarts(SessionSink::Kind::Detail, verification.nextIsFlash());
    return startTransfer(verification.startNext(thread));
}

bool ProgrammingSession::read(bool flash, const QString &path, ImageSaveFile::Format format)
{
    const ChipRelease release(this);
    if (!checkIdle())
        return false;
    if (!flash && refuseWithout(Capability::Eeprom, true))
        return false;
    // Created now, beside the target: a path that cannot be written is said
    // before the chip is read. The file is replaced once the whole memory is
    // in hand, so a read that fails or never starts leaves it as it was.
    if (!readFile.open(path))
        return error(fileOpenError(path, readFile.errorString()));
    if (!ensurePrepared() || !checkReadable()) {
        readFile.cancel();
        return false;
    }
    verification.clear();
    sayReadStarts(SessionSink::Kind::Step, flash);
    readPath = path;
    readFormat = format;
    facts.readFlash = flash;
    facts.readData.clear();
    facts.lastTransfer = Report::Transfer::Read;
    if (startTransfer(flash ? thread->startReadFlash() : thread->startReadEeprom()))
        return true;
    readFile.cancel();
    return false;
}

void ProgrammingSession::onJobEvent(int kind, bool isFinished, int result, const QString &message, int done,
                                    int total, const QByteArray &data)
{
    if (kind == ComThread::Monitor)
        return monitorEvent(isFinished, result, message, data);
    if (!isFinished) {
        sink->progress(done, total);
        return;
    }
    if (kind == ComThread::Write)
        writeFinished(result, message);
    else if (kind == ComThread::ReadFlash || kind == ComThread::ReadEeprom)
        readFinished(result, message, data);
}

void ProgrammingSession::writeFinished(int result, const QString &message)
{
    if (result < 0) {
        error(message);
        return end(false);
    }
    const QString completed = Messages::tr("tr_msg_completed");
    if (verification.isEmpty()) {
        say(SessionSink::Kind::Result, completed);
        return end(true, true);
    }
    say(SessionSink::Kind::Detail, completed);
    startNextVerification();
}

void ProgrammingSession::sayReadStarts(SessionSink::Kind kind, bool flash)
{
    say(kind, Messages::tr(flash ? QT_TRANSLATE_NOOP("Messages", "tr_msg_startreadflash")
                                 : QT_TRANSLATE_NOOP("Messages", "tr_msg_startreadeep")));
}

void ProgrammingSession::startNextVerification()
{
    if (interruptAsked) {
        facts.interrupted = true;
        verification.clear();
        error(Messages::tr("tr_msg_interrupted_verify"));
        return end(false);
    }
    sayReadStarts(SessionSink::Kind::Detail, verification.nextIsFlash());
    if (verification.startNext(thread))
        return;
    error(thread->lastErrorText());
    end(false);
}

void ProgrammingSession::readFinished(int result, const QString &message, const QByteArray &data)
{
    if (result < 0) {
        verification.clear();
        readFile.cancel();
        error(message);
        return end(false);
    }
    // A verification's read: the chain holds the memory until finish().
    if (!verification.isEmpty()) {
        const bool written = verification.wasWritten();
        const VerificationChain::Outcome outcome = verification.finish(data);
        facts.verified.append(outcome);
        const bool matches = outcome.comparison.matches();
        say(matches ? SessionSink::Kind::Result : SessionSink::Kind::Error, outcome.line);
        if (matches && !verification.isEmpty())
            return startNextVerification();
        return end(matches, matches && written);
    }
    // In the format asked for whatever the name; a save that fails is not a completed read.
    facts.readData = data;
    if (!readFile.commit(data, readFormat)) {
        error(fileOpenError(readPath, readFile.errorString()));
        return end(false);
    }
    say(SessionSink::Kind::Result, Messages::tr("tr_msg_completed"));
    end(true);
}

void ProgrammingSession::end(bool ok, bool writeCompleted)
{
    thread->leaveProgramming();
    busy = false;
    emit busyChanged(false);
    emit finished(ok);
    // As a press of "ターゲット起動" would: the firmware's first words arrive
    // without another step.
    if (writeCompleted && startAfterWrite)
        startTarget(false);
}
