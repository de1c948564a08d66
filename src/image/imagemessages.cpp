#include "imagemessages.h"

#include "messages.h"

QString imageLoadError(const ImageLoad &load, const QString &path)
{
    switch (load.status) {
    case ImageLoad::Loaded:
        if (!load.data.isEmpty())
            return QString();
        return Messages::tr("tr_err_imageempty") + path;
    case ImageLoad::Missing:
        return Messages::tr("tr_err_fileopen") + path;
    case ImageLoad::Unreadable:
        return Messages::tr("tr_invalid_file") + path;
    case ImageLoad::TooLarge:
        return Messages::tr("tr_err_hextoolarge") + path;
    case ImageLoad::Corrupt:
        return Messages::tr("tr_err_hexcorrupt").arg(load.errorLine) + path;
    }
    return QString();
}

QString imageCapacityError(const QString &path, int imageSize, int capacity)
{
    // The write job would send every page of the image, past the end of the memory.
    if (imageSize <= capacity)
        return QString();
    return Messages::tr("tr_err_imagetoolarge").arg(imageSize).arg(capacity) +
           path;
}
