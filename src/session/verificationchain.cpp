// SPDX-License-Identifier: GPL-3.0-or-later
#include "verificationchain.h"

#include "comthread.h"
#include "memorystretch.h"
#include "messages.h"

namespace {

QString hexByte(int value)
{
    return QString::asprintf("%02X", value & 0xFF);
}

} // namespace

void VerificationChain::begin(const MemoryImage &flash, const QString &flashPath, const MemoryImage &eeprom,
                              const QString &eepromPath, Written how, int flashPageSize)
{
    pending = {{true, flash, flashPath}};
    if (!eeprom.isEmpty())
        pending.append({false, eeprom, eepromPath});
    written = how;
    pageSize = flashPageSize;
}

void VerificationChain::begin(const QByteArray &flash, const QString &flashPath, const QByteArray &eeprom,
                              const QString &eepromPath, bool justWritten, int flashPageSize)
{
    begin(MemoryImage::whole(flash), flashPath, MemoryImage::whole(eeprom), eepromPath,
          justWritten ? Written::AfterChipErase : Written::No, flashPageSize);
}

bool VerificationChain::startNext(ComThread *thread)
{
    const Memory &next = pending.first();
    bool started;
    if (!next.flash)
        started = thread->startReadEeprom(next.image.named);
    else if (written == Written::AfterChipErase)
        started = thread->startReadFlash(pagesToWrite(next.image.bytes, pageSize));
    else
        started = thread->startReadFlash(next.image.named);
    if (!started)
        pending.clear();
    return started;
}

VerificationChain::Outcome VerificationChain::finish(const QByteArray &read)
{
    const Memory memory = pending.takeFirst();
    QByteArray compared = read;
    // The flash pages a write did not send after Chip Erase were not read:
    // erased, they hold 0xFF, as the image does there.
    if (memory.flash && written == Written::AfterChipErase && compared.size() < memory.image.size())
        compared.append(memory.image.size() - compared.size(), char(0xFF));

    Outcome outcome;
    outcome.flash = memory.flash;
    outcome.path = memory.path;
    outcome.bytes = memory.image.size();
    outcome.comparison = compareImage(compared, memory.image.bytes, memory.image.named);
    outcome.image = memory.image;
    outcome.read = compared;
    const ImageComparison &c = outcome.comparison;
    if (c.matches()) {
        outcome.line = Messages::tr("tr_msg_verify_success") + memory.path;
        return outcome;
    }
    pending.clear();
    outcome.line = Messages::tr("tr_msg_verify_failed") + memory.path + QLatin1Char(' ') +
                   Messages::tr("tr_msg_verify_mismatch")
                       .arg(QString::asprintf("%04X", c.firstAddress), hexByte(c.readByte), hexByte(c.expectedByte))
                       .arg(c.differences);
    return outcome;
}
