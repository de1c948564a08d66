#include "imageload.h"

#include "hexreader.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Whether the name says Intel HEX.
bool hexName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const char *hex : {"hex", "ihx", "ihex"}) {
        if (suffix.compare(QLatin1String(hex), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

ImageLoad loadImageFile(const QString &path)
{
    ImageLoad load;
    if (!QFileInfo::exists(path)) {
        load.status = ImageLoad::Missing;
        return load;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        load.status = ImageLoad::Unreadable;
        return load;
    }
    // Read once: the same bytes are the raw image when they hold no HEX record.
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        load.status = ImageLoad::Unreadable;
        return load;
    }
    // A README renamed, a broken download: under a HEX name the raw fallback
    // would write the file's text into the chip.
    const bool strict = hexName(path);
    // What no record names is erased memory: a boot block at the top and a
    // small program at the bottom leave the flash between them blank.
    QByteArray image(imageCapacity, char(0xFF));
    const int result =
        parseHex(text, reinterpret_cast<unsigned char *>(image.data()), imageCapacity, &load.errorLine,
                 strict ? HexForeignLines::Refused : HexForeignLines::Skipped, &load.named);
    switch (result) {
    case HexNoImage:
        // Under a HEX name only an empty file, or one of empty lines: an empty image.
        load.status = ImageLoad::Loaded;
        if (!strict) {
            load.named = wholeImage(text.size());
            load.data = std::move(text);
        }
        break;
    case HexNoData:
        load.status = ImageLoad::Loaded;
        break;
    case HexTooLarge:
        load.status = ImageLoad::TooLarge;
        break;
    case HexCorruptRecord:
        load.status = ImageLoad::Corrupt;
        break;
    default:
        load.status = ImageLoad::Loaded;
        image.truncate(result);
        load.data = std::move(image);
        break;
    }
    return load;
}
