// SPDX-License-Identifier: GPL-3.0-or-later
#include "stk500ispmethod.h"

#include "deviceinfo.h"

namespace {

// The sketch holds the chip's reset and waits 70 ms before Programming Enable.
constexpr int enterAllowanceMs = 300;

} // namespace

SerialPort::OpenOptions Stk500IspMethod::openOptions() const
{
    SerialPort::OpenOptions options;
    options.board = Simulator::Board::IspSketch;
    options.modemLinesOptional = true;
    return options;
}

bool Stk500IspMethod::programEnable()
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    programming = false;
    inSync = false;
    if (!synchronise(port, Clock::now() + std::chrono::milliseconds(syncWindowMs), patientAttemptMs))
        return false;
    int major = 0;
    if (!readParameter(port, 0x81, &major))
        return false;
    if (major != sketchMajor)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_isbootloader"));
    return enterProgramming(port, enterAllowanceMs);
}

bool Stk500IspMethod::readSignature(QString *signature)
{
    QString read;
    if (!Stk500Method::readSignature(&read))
        return false;
    *signature += read;
    // All zeros or ones: no chip behind the sketch, which the caller says.
    if (read == QLatin1String("000000") || read == QLatin1String("FFFFFF"))
        return true;
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    // Read Lock bits: a chip reads its unused lock bits as 1, so never 00;
    // a boot loader answers every ISP instruction with 00.
    static const unsigned char readLock[4] = {0x58, 0x00, 0x00, 0x00};
    unsigned char reply[4] = {};
    if (exchangeLocked(port, reply, readLock) != Exchange::Done)
        return false;
    if (reply[3] == 0x00)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_isbootloader"));
    return true;
}

bool Stk500IspMethod::beginWrite(const DeviceInfo &device)
{
    PortLock held = lockPort();
    if (!held)
        return fail(QT_TRANSLATE_NOOP("ComThread", "tr_err_portbusy"));
    SerialPort &port = *held;
    // The sketch commits a page each time the address leaves the flash page
    // Set Device names. Device code 0: the sketch only tells AT89S chips
    // (0xE0 and up, reset active high) by it.
    const int page = device.flashPageSize;
    const int eeprom = device.eepromSize();
    const int flash = device.flashSize();
    return transact(port, command({'B',         0x00,       0x00,
                                   0x00,        0x01,       0x01,
                                   0x01,        0x01,       int(device.fuseGroups.size()),
                                   0xFF,        0xFF,       0xFF,
                                   0xFF,        page >> 8,  page,
                                   eeprom >> 8, eeprom,     flash >> 24,
                                   flash >> 16, flash >> 8, flash}),
                    {{Step::SetDevice, 0, promptMs}});
}

const char *Stk500IspMethod::silenceKey() const
{
    return QT_TRANSLATE_NOOP("ComThread", "tr_err_stk500_nosketch");
}

int Stk500IspMethod::programAllowanceMs(bool flash, int size) const
{
    // The sketch loads a flash page word by word, commits it and waits
    // 30 ms; it writes an EEPROM page a byte at a time with 45 ms after each.
    return flash ? 100 + 2 * size : 100 + 50 * size;
}

int Stk500IspMethod::readAllowanceMs(int size) const
{
    // Two instructions of 32 SPI clocks for each flash word.
    return 50 + size;
}
