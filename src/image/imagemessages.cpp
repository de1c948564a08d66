// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagemessages.h"

#include "messages.h"

#include <QStringList>

namespace {

QString hexByte(char value)
{
    return QString::asprintf("0x%02X", quint8(value));
}

QString because(const QString &reason)
{
    // The system's reason follows the path, as a shell says it.
    return reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
}

} // namespace

QString fileOpenError(const QString &path, const QString &reason)
{
    return Messages::tr("tr_err_fileopen") + path + because(reason);
}

QString imageLoadError(const ImageLoad &load, const QString &path)
{
    switch (load.status) {
    case ImageLoad::Loaded:
        if (!load.data.isEmpty())
            return QString();
        return Messages::tr("tr_err_imageempty") + path;
    case ImageLoad::Missing:
        return fileOpenError(path, load.problem);
    case ImageLoad::Unreadable:
        return Messages::tr("tr_invalid_file") + path + because(load.problem);
    case ImageLoad::TooLarge:
        if (load.format == ImageLoad::IntelHex)
            return Messages::tr("tr_err_hextoolarge") + path;
        return Messages::tr("tr_err_filetoolarge").arg(imageCapacity / 1024) + path;
    case ImageLoad::Corrupt:
        return Messages::tr("tr_err_hexcorrupt").arg(load.errorLine) + path;
    case ImageLoad::NoEndRecord:
        return Messages::tr("tr_err_noendrecord").arg(load.errorLine) + path;
    case ImageLoad::SrecCorrupt:
        return Messages::tr("tr_err_sreccorrupt").arg(load.errorLine) + path;
    case ImageLoad::ElfForeign:
        return Messages::tr("tr_err_elfforeign").arg(load.problem) + path;
    case ImageLoad::ElfMalformed:
        return Messages::tr("tr_err_elfmalformed").arg(load.problem) + path;
    case ImageLoad::ElfOutside:
        return Messages::tr("tr_err_elfoutside").arg(load.problem) + path;
    case ImageLoad::TextFile:
        return Messages::tr("tr_err_textfile") + path;
    }
    return QString();
}

QString imageCapacityError(const QString &path, int imageSize, int capacity)
{
    // The write job would send every page of the image, past the end of the memory.
    if (imageSize <= capacity)
        return QString();
    return Messages::tr("tr_err_imagetoolarge").arg(imageSize).arg(capacity) + path;
}

QString fileFusesLine(const QByteArray &fuses)
{
    if (fuses.isEmpty())
        return QString();
    static const char *const names[] = {"LOW", "HIGH", "EXT"};
    QStringList values;
    QStringList bytes;
    for (int i = 0; i < fuses.size(); ++i) {
        values << QStringLiteral("%1=%2").arg(QLatin1String(names[i]), hexByte(fuses.at(i)));
        bytes << hexByte(fuses.at(i));
    }
    return Messages::tr("tr_msg_filefuses").arg(values.join(QLatin1Char(' ')), bytes.join(QLatin1Char(' ')));
}

QString fileLockLine(const QByteArray &lock)
{
    if (lock.isEmpty())
        return QString();
    return Messages::tr("tr_msg_filelock").arg(hexByte(lock.at(0)));
}
