// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imageload.h"

#include <QString>

// What the window and kiplo-cli say about an image file, in the words both
// faces share.

// The error line for a load that gave nothing to write: missing, unreadable
// (with the system's reason), beyond the reader's capacity, corrupt, cut
// short, plain text, or empty. Empty when the load holds an image.
QString imageLoadError(const ImageLoad &load, const QString &path);

// "Cannot open the file" with the path and the system's reason after it.
QString fileOpenError(const QString &path, const QString &reason);

// The error line refusing an image larger than the memory it is meant for;
// empty when it fits.
QString imageCapacityError(const QString &path, int imageSize, int capacity);

// The line that shows fuse values or the lock byte a file carries and the
// command that writes them: a file never writes them by itself. Empty when
// the file carries none.
QString fileFusesLine(const QByteArray &fuses);
QString fileLockLine(const QByteArray &lock);
