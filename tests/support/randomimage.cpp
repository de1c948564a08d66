// SPDX-License-Identifier: GPL-3.0-or-later
#include "randomimage.h"

#include <QRandomGenerator>

QByteArray randomImage(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray image(size, Qt::Uninitialized);
    for (char &c : image)
        c = char(generator.bounded(256));
    return image;
}
