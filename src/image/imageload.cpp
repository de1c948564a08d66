// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageload.h"

#include "elfreader.h"
#include "hexreader.h"
#include "srecreader.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool nameEndsIn(const QString &path, std::initializer_list<const char *> suffixes)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const char *known : suffixes) {
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Printable characters, tabs and line ends only, in valid UTF-8: a README or
// a source file given by mistake, which would be written as raw bytes. Stops
// at the first byte that rules text out, as in any firmware image.
bool isPlainText(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            if ((lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7F)
                return false;
            continue;
        }
        // A sequence of 2 to 4 bytes: its length from the lead byte, then
        // continuation bytes only; no overlong form, surrogate or C1 control.
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        if (more < 0 || lead > 0xF4 || end - p < more)
            return false;
        uint code = lead & (0x3F >> more);
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = code << 6 | (*p & 0x3F);
        }
        const uint smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000) || code < 0xA0)
            return false;
    }
    return true;
}

// The number of the last line that is not empty.
int lastLineRead(const QByteArray &text)
{
    int line = 0;
    int number = 0;
    for (const QByteArray &piece : text.split('\n')) {
        ++number;
        if (!piece.isEmpty() && piece != "\r")
            line = number;
    }
    return line;
}

void loadElf(const QByteArray &bytes, ImageLoad *load)
{
    ElfImage elf;
    load->format = ImageLoad::Elf;
    switch (readElf(bytes, imageCapacity, &elf, &load->problem)) {
    case ElfReadResult::Read:
        load->status = ImageLoad::Loaded;
        load->data = elf.flash.bytes;
        load->named = elf.flash.named;
        load->eeprom = elf.eeprom;
        load->fuses = elf.fuses;
        load->lock = elf.lock;
        // avr-libc stores the signature last byte first.
        if (elf.signature.size() == 3)
            load->signature = QByteArray(1, elf.signature.at(2)) + elf.signature.at(1) + elf.signature.at(0);
        break;
    case ElfReadResult::NotAvr:
        load->status = ImageLoad::ElfForeign;
        break;
    case ElfReadResult::Malformed:
        load->status = ImageLoad::ElfMalformed;
        break;
    case ElfReadResult::Outside:
        load->status = ImageLoad::ElfOutside;
        break;
    case ElfReadResult::TooLarge:
        load->status = ImageLoad::TooLarge;
        break;
    }
}

void loadSrec(const QByteArray &text, ImageLoad *load)
{
    load->format = ImageLoad::Srec;
    QByteArray image(imageCapacity, char(0xFF));
    const int result = parseSrec(text, reinterpret_cast<unsigned char *>(image.data()), imageCapacity,
                                 &load->errorLine, &load->named);
    switch (result) {
    case SrecTooLarge:
        load->status = ImageLoad::TooLarge;
        break;
    case SrecCorruptRecord:
        load->status = ImageLoad::SrecCorrupt;
        break;
    case SrecNoEndRecord:
        load->status = ImageLoad::NoEndRecord;
        break;
    case SrecNoData:
        load->status = ImageLoad::Loaded;
        break;
    default:
        load->status = ImageLoad::Loaded;
        image.truncate(result);
        load->data = std::move(image);
        break;
    }
}

void loadHexOrRaw(QByteArray &text, bool strict, ImageLoad *load)
{
    // What no record names is erased memory: a boot block at the top and a
    // small program at the bottom leave the flash between them blank.
    QByteArray image(imageCapacity, char(0xFF));
    int endLine = 0;
    const int result =
        parseHex(text, reinterpret_cast<unsigned char *>(image.data()), imageCapacity, &load->errorLine,
                 strict ? HexForeignLines::Refused : HexForeignLines::Skipped, &load->named, &endLine);
    // A download cut short at a line end reads as a smaller image.
    if ((result > 0 || result == HexNoData) && endLine == 0) {
        load->status = ImageLoad::NoEndRecord;
        load->errorLine = lastLineRead(text);
        return;
    }
    load->format = result == HexNoImage && !strict ? ImageLoad::Raw : ImageLoad::IntelHex;
    switch (result) {
    case HexNoImage:
        // Under a HEX name only an empty file, or one of empty lines: an empty image.
        load->status = ImageLoad::Loaded;
        if (strict)
            break;
        if (!text.isEmpty() && isPlainText(text)) {
            load->status = ImageLoad::TextFile;
            break;
        }
        load->named = wholeImage(text.size());
        load->data = std::move(text);
        break;
    case HexNoData:
        load->status = ImageLoad::Loaded;
        break;
    case HexTooLarge:
        load->status = ImageLoad::TooLarge;
        break;
    case HexCorruptRecord:
        load->status = ImageLoad::Corrupt;
        break;
    default:
        load->status = ImageLoad::Loaded;
        image.truncate(result);
        load->data = std::move(image);
        break;
    }
}

} // namespace

QString ImageLoad::signatureText() const
{
    return QString::fromLatin1(signature.toHex().toUpper());
}

ImageLoad loadImageFile(const QString &path)
{
    ImageLoad load;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        load.status = QFileInfo::exists(path) ? ImageLoad::Unreadable : ImageLoad::Missing;
        load.problem = file.errorString();
        return load;
    }
    // Read once: the same bytes are the raw image when they hold no records.
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        load.status = ImageLoad::Unreadable;
        load.problem = file.errorString();
        return load;
    }
    if (isElf(text)) {
        loadElf(text, &load);
        return load;
    }
    // A README renamed, a broken download: under such a name the raw
    // fallback would write the file's text into the chip.
    if (nameEndsIn(path, {"srec", "s19", "s28", "s37"}) || startsWithSrecord(text)) {
        loadSrec(text, &load);
        return load;
    }
    loadHexOrRaw(text, nameEndsIn(path, {"hex", "ihx", "ihex"}), &load);
    return load;
}
