// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagesavefile.h"

#include "hexwriter.h"
#include "srecwriter.h"

#include <QSaveFile>

ImageSaveFile::ImageSaveFile() = default;

ImageSaveFile::~ImageSaveFile()
{
    cancel();
}

bool ImageSaveFile::formatByName(const QString &name, Format *format)
{
    static const struct {
        const char *name;
        Format format;
    } formats[] = {{"hex", IntelHex}, {"bin", Binary}, {"srec", Srec}};
    for (const auto &known : formats) {
        if (name == QLatin1String(known.name)) {
            *format = known.format;
            return true;
        }
    }
    return false;
}

bool ImageSaveFile::open(const QString &path)
{
    cancel();
    file = std::make_unique<QSaveFile>(path);
    if (!path.isEmpty() && file->open(QIODevice::WriteOnly))
        return true;
    reason = path.isEmpty() ? QString() : file->errorString();
    file.reset();
    return false;
}

bool ImageSaveFile::commit(const QByteArray &image, Format format)
{
    if (!file)
        return false;
    QByteArray text;
    switch (format) {
    case IntelHex:
        encodeHex(reinterpret_cast<const unsigned char *>(image.constData()), image.size(), text);
        break;
    case Srec:
        encodeSrec(image, text);
        break;
    case Binary:
        text = image;
        break;
    }
    const bool written = file->write(text) == text.size() && file->commit();
    if (!written)
        reason = file->errorString();
    file.reset();
    return written;
}

void ImageSaveFile::cancel()
{
    if (file)
        file->cancelWriting();
    file.reset();
}
