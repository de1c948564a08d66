// SPDX-License-Identifier: GPL-3.0-or-later
#include "elfreader.h"

#include <QtEndian>

namespace {

// ELF32 layout: the file header and one program header, offsets in bytes.
const qint64 fileHeaderSize = 52;
const qint64 programHeaderSize = 32;
const int machineAvr = 83;
const quint32 loadableSegment = 1;

quint16 half(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 word(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// A memory of the toolchain's address space: where it begins and how many
// bytes a chip can have in it.
struct Region {
    quint32 base;
    qint64 size;
};

QString hex(qint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// Places bytes at offset of a memory, growing it with fill; names them.
void place(QByteArray *memory, qint64 offset, const QByteArray &bytes, char fill,
           MemoryStretches *named = nullptr)
{
    const int end = int(offset) + bytes.size();
    if (memory->size() < end)
        memory->append(QByteArray(end - memory->size(), fill));
    memory->replace(int(offset), bytes.size(), bytes);
    if (named)
        named->append({int(offset), bytes.size()});
}

} // namespace

bool isElf(const QByteArray &bytes)
{
    return bytes.startsWith("\x7F"
                            "ELF");
}

ElfReadResult readElf(const QByteArray &bytes, int flashCapacity, ElfImage *image, QString *problem)
{
    *image = ElfImage();
    const qint64 fileSize = bytes.size();
    if (fileSize < fileHeaderSize) {
        *problem = QStringLiteral("the file header needs %1 bytes, the file has %2")
                       .arg(fileHeaderSize)
                       .arg(fileSize);
        return ElfReadResult::Malformed;
    }
    // e_ident: class 1 (32-bit), data 1 (little-endian), version 1.
    if (bytes.at(4) != 1 || bytes.at(5) != 1 || half(bytes, 18) != machineAvr) {
        *problem = QStringLiteral("class %1, data %2, machine %3; the AVR's are 1, 1, 83")
                       .arg(int(bytes.at(4)))
                       .arg(int(bytes.at(5)))
                       .arg(half(bytes, 18));
        return ElfReadResult::NotAvr;
    }
    const qint64 tableOffset = word(bytes, 28);
    const qint64 entrySize = half(bytes, 42);
    const qint64 entries = half(bytes, 44);
    if (entries > 0 && entrySize < programHeaderSize) {
        *problem = QStringLiteral("program headers of %1 bytes, fewer than %2")
                       .arg(entrySize)
                       .arg(programHeaderSize);
        return ElfReadResult::Malformed;
    }
    if (entries > 0 && tableOffset + entries * entrySize > fileSize) {
        *problem = QStringLiteral("%1 program headers at offset %2 run past the end of the file (%3 bytes)")
                       .arg(entries)
                       .arg(hex(tableOffset))
                       .arg(fileSize);
        return ElfReadResult::Malformed;
    }

    const Region flash{0, flashCapacity};
    const Region eeprom{0x810000, 0x10000};
    const Region fuses{0x820000, 3};
    const Region lock{0x830000, 1};
    const Region signature{0x840000, 3};
    MemoryStretches flashNamed;
    MemoryStretches eepromNamed;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 header = tableOffset + i * entrySize;
        const qint64 offset = word(bytes, header + 4);
        const qint64 address = word(bytes, header + 12); // p_paddr
        const qint64 size = word(bytes, header + 16);    // p_filesz
        if (word(bytes, header) != loadableSegment || size == 0)
            continue;
        if (offset + size > fileSize) {
            *problem =
                QStringLiteral("segment %1: %2 bytes at offset %3 run past the end of the file (%4 bytes)")
                    .arg(i)
                    .arg(size)
                    .arg(hex(offset))
                    .arg(fileSize);
            return ElfReadResult::Malformed;
        }
        const QByteArray data = bytes.mid(int(offset), int(size));
        const auto inside = [&](const Region &region) {
            return address >= region.base && address + size <= region.base + region.size;
        };
        if (address < 0x800000 && address + size > flashCapacity) {
            *problem =
                QStringLiteral("segment %1 ends at flash address %2").arg(i).arg(hex(address + size - 1));
            return ElfReadResult::TooLarge;
        }
        if (inside(flash))
            place(&image->flash.bytes, address, data, char(0xFF), &flashNamed);
        else if (inside(eeprom))
            place(&image->eeprom.bytes, address - eeprom.base, data, char(0xFF), &eepromNamed);
        else if (inside(fuses))
            place(&image->fuses, address - fuses.base, data, char(0xFF));
        else if (inside(lock))
            place(&image->lock, address - lock.base, data, char(0xFF));
        else if (inside(signature))
            place(&image->signature, address - signature.base, data, char(0xFF));
        else {
            *problem = QStringLiteral("segment %1: %2 bytes at physical address %3")
                           .arg(i)
                           .arg(size)
                           .arg(hex(address));
            return ElfReadResult::Outside;
        }
    }
    image->flash.named = joinedStretches(flashNamed);
    image->eeprom.named = joinedStretches(eepromNamed);
    return ElfReadResult::Read;
}
