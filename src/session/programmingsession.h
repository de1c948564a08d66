// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "configdata.h"
#include "connection.h"
#include "devicecatalogue.h"
#include "deviceinfo.h"
#include "imagesavefile.h"
#include "methodtable.h"
#include "sessionsink.h"
#include "verificationchain.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class ComThread;
struct ImageLoad;
struct MethodInfo;

// The sequences that the window and kiplo-cli run alike, over one ComThread:
// the catalogue, opening the port, connecting to the target and identifying
// it, writing with verification, verifying, reading a memory into a file,
// the fuses, reset, and the running target. Every line the user sees goes to
// the sink; the faces only lay it out. The short operations return when they
// are done; a transfer returns once started and ends with finished().
class ProgrammingSession : public QObject
{
    Q_OBJECT

public:
    // What the operations found, for kiplo-cli's JSON report and the window.
    struct Report {
        enum class Transfer { None, Write, Verify, Read };
        Transfer lastTransfer = Transfer::None;
        int bridgeVersion = -1;
        QString signature;
        int flashBytes = -1;  // the flash image written or verified
        int eepromBytes = -1; // the EEPROM image written or verified
        QList<VerificationChain::Outcome> verified;
        QByteArray readData;
        bool readFlash = true;  // the last read was of flash (or EEPROM)
        MemoryImage flashImage; // the images last written or verified
        MemoryImage eepromImage;
        bool fusesKnown = false;
        unsigned char fuses[3] = {0xFF, 0xFF, 0xFF}; // by group, as last read
        QByteArray calibration;                      // the factory oscillator calibration bytes
        int lockBits = -1;                           // the lock byte as last read, -1: not read
        bool eepromErased = false;                   // Chip Erase took the EEPROM too (no EESAVE)
        bool interrupted = false;                    // the last transfer was stopped by interrupt()
    };

    // What the fuse rules say about values about to be written.
    enum class FuseVerdict { Write, Ask, Refuse };

    explicit ProgrammingSession(SessionSink *sink, QObject *parent = nullptr);
    ~ProgrammingSession() override;

    // The catalogue beside the program, or the compiled-in one when there is
    // none there; false with the line to show when the one there is broken
    // (the list of devices then stays empty, so the user sees why).
    bool loadCatalogue(QString *errorLine);
    const DeviceCatalogue &catalogue() const { return devices; }
    // The device the operations work with; blank until chosen or identified.
    void setDevice(const DeviceInfo &device);
    const DeviceInfo &device() const;

    bool open(const Connection &connection);
    // The connection the settings keep: a stored method no row has is the
    // bridge's, a stored variant it lacks its first.
    static Connection storedConnection(const ConfigData &settings);
    // Frees the port: refused while a write or read runs; a running target
    // is stopped first and put back into programming mode.
    bool release();
    void close();
    bool isOpen() const;
    // The method of the port (nullptr before one was opened).
    const MethodInfo *method() const;
    QString openingReport() const;

    // The connection test: the bridge, programming mode, the signature and
    // the device it names (signatureRead), each said as a result. A
    // signature of all zeros or all ones is no chip, and said so. With
    // selectedMustMatch, a chip other than the selected device is refused as
    // programming refuses it. This and every other operation on the chip
    // end by letting a programmer that holds the chip of its own accord (an
    // STK500 board) release it.
    bool identify(bool selectedMustMatch = false);
    // What every operation on the chip does first: programming mode, and the
    // chip's signature against the selected device (a chip that is not the
    // selected device is refused; with none selected it becomes it). A face
    // that needs the device before the operation calls it first; the next
    // operation then does not repeat it.
    bool prepare();
    bool readFuses(unsigned char fuses[3]);
    FuseVerdict checkFuses(const unsigned char fuses[3], QString *message) const;
    // Asked when the rules refuse values or ask about them: false leaves the
    // fuses unwritten. The face says the message its own way.
    using FuseDecision = std::function<bool(FuseVerdict verdict, const QString &message)>;
    // Checks the fuse bytes against the selected device's rules (before
    // anything is sent), writes them and reads them back: a byte the chip did
    // not take is an error.
    bool writeFuses(const unsigned char fuses[3], const FuseDecision &decide);
    bool resetTarget(bool keepRunning);

    // The lock byte. Writing asks first (decide) when it programs a bit that
    // restricts reading or writing; only Chip Erase clears a programmed bit.
    bool readLockBits(unsigned char *value);
    // Whether value programs a lock bit (one the device has); message then
    // says what the programmed bits mean.
    bool lockBitsRestrict(unsigned char value, QString *message) const;
    bool writeLockBits(unsigned char value, const std::function<bool(const QString &message)> &decide);
    // Chip Erase on its own; says which memories were erased (the EEPROM
    // unless EESAVE is programmed, read from the chip first).
    bool erase();

    // The bridge's pins and the text for the running target.
    bool readPins(int states[6]);
    bool setPinDirections(const int functions[4]);
    bool setPinLevels(const int states[4]);
    bool sendText(const QByteArray &bytes);
    QString lastErrorText() const;

    // The running target: what it sends goes to the sink's received().
    // fromReset: reset it into programming mode first, so that the program
    // is seen from its first byte.
    bool startTarget(bool fromReset);
    void stopTarget();
    bool isTargetRunning() const;

    // What becomes of an EEPROM image that the flash file carries (an ELF
    // file's) when no EEPROM file is named.
    enum class FileEeprom {
        LeftOut,  // said and left out (the window's EEPROM box unchecked)
        Included, // written and verified with the flash where the method can, else said and left out
        Required  // as Included, and a flash file without one is an error
    };

    // Transfers. Files are read once: what is written is what the
    // verification compares with. eepromPath empty: flash only, unless the
    // flash file carries an EEPROM image (fileEeprom). A file's fuse values
    // and lock byte are shown, never written; a file built for another chip's
    // signature is refused before anything is erased.
    bool write(const QString &flashPath, const QString &eepromPath, bool verify,
               FileEeprom fileEeprom = FileEeprom::Included);
    bool verify(const QString &flashPath, const QString &eepromPath,
                FileEeprom fileEeprom = FileEeprom::Included);
    // The file is created before the chip is read and replaced once the
    // whole memory is in hand.
    bool read(bool flash, const QString &path, ImageSaveFile::Format format = ImageSaveFile::IntelHex);
    bool isBusy() const { return busy; }
    // Stops the running transfer (and the verification after it) at the
    // next page or block: finished(false) follows once the chip has left
    // programming mode, after a line that says what state it is in.
    void interrupt();
    // Start the target after a completed write (the window's setting).
    void setStartAfterWrite(bool start) { startAfterWrite = start; }

    const Report &report() const { return facts; }
    // The communication thread under the session, for the tests.
    ComThread *comThread() const { return thread; }

signals:
    void busyChanged(bool busy);
    // A transfer (with its verification) has ended.
    void finished(bool ok);
    // The connection test read this signature (and the device it names, if
    // any, is now the session's when none was selected); a programming
    // operation that found no device selected made the chip's the device.
    void signatureRead(const QString &signature);
    void targetStarted();
    // ok false: the line failed under it, or it could not be put back into
    // programming mode.
    void targetStopped(bool ok);

private:
    enum class Purpose { Identify, Program };

    bool error(const QString &text);
    void say(SessionSink::Kind kind, const QString &text);
    // Connects as the connection test does; for Program, the chip must be the
    // selected device (or becomes it when none is selected).
    bool connectTarget(Purpose purpose, bool selectedMustMatch = false);
    bool checkIdle();
    // The connection test's line of calibration bytes, where the method can ask.
    bool readCalibration();
    // Refuses a read of flash or EEPROM that the chip's lock bits forbid.
    bool checkReadable();
    // Refuses, with the method's words, what the method cannot do; a session
    // without a method yet is refused too unless unknownMethodMay.
    bool refuseWithout(Capability what, bool unknownMethodMay = false);
    // prepare(), unless it was just done for this operation.
    bool ensurePrepared();
    // The file's image; for an EEPROM file that is an ELF file, its EEPROM image.
    bool loadImage(const QString &path, bool eeprom, ImageLoad *load, MemoryImage *image);
    // What write and verify check first: idle, the method, both files, the
    // chip, the file's signature and both capacities; then the images go
    // into the facts. *eepromLabel: the file the EEPROM image came from.
    bool prepareImages(const QString &flashPath, const QString &eepromPath, FileEeprom fileEeprom,
                       MemoryImage *flash, MemoryImage *eeprom, QString *eepromLabel);
    bool checkCapacity(const QString &path, const MemoryImage &image, int capacity);
    bool startTransfer(bool started);
    void onJobEvent(int kind, bool isFinished, int result, const QString &message, int done, int total,
                    const QByteArray &data);
    void writeFinished(int result, const QString &message);
    void readFinished(int result, const QString &message, const QByteArray &data);
    void startNextVerification();
    // What an interrupted transfer left, said; then its end. A write's
    // report: flash pages written (-1: nothing erased or sent), the first
    // and last of them, whether the EEPROM had begun.
    void transferInterrupted(int kind, int pages, int firstPage, int lastPage, bool eeprom);
    // The line that a read of flash or EEPROM begins.
    void sayReadStarts(SessionSink::Kind kind, bool flash);
    void monitorEvent(bool isFinished, int result, const QString &message, const QByteArray &text);
    void end(bool ok, bool writeCompleted = false);

    // Held by each operation on the chip: however the operation returns, a
    // programmer that holds the chip of its own accord (an STK500 board) lets
    // it go, unless a transfer has started, whose end() does so.
    class ChipRelease
    {
    public:
        explicit ChipRelease(ProgrammingSession *session) : session(session) {}
        ~ChipRelease();

    private:
        ProgrammingSession *session;
    };

    SessionSink *sink;
    ComThread *thread;
    DeviceCatalogue devices;
    Report facts;
    VerificationChain verification;
    bool prepared = false;
    bool busy = false;
    bool startAfterWrite = false;
    // interrupt() was asked while the transfer ran: no further step starts.
    bool interruptAsked = false;
    // Where a running plain read saves what it reads, and how.
    QString readPath;
    ImageSaveFile readFile;
    ImageSaveFile::Format readFormat = ImageSaveFile::IntelHex;
};
