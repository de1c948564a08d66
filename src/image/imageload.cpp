#include "imageload.h"

#include "hexreader.h"

#include <QFile>
#include <QFileInfo>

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
    QByteArray image(imageCapacity, '\0');
    const int result =
        parseHex(text, reinterpret_cast<unsigned char *>(image.data()), imageCapacity, &load.errorLine);
    switch (result) {
    case HexNoImage:
        load.status = ImageLoad::Loaded;
        load.data = std::move(text);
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
