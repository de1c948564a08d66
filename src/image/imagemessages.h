#pragma once

#include "imageload.h"

#include <QString>

// What the window and kiplo-cli say about an image file, in the words both
// faces share.

// The error line for a load that gave nothing to write: missing, unreadable,
// Intel HEX beyond the reader's capacity or with a corrupt record, or empty.
// Empty when the load holds an image.
QString imageLoadError(const ImageLoad &load, const QString &path);

// The error line refusing an image larger than the memory it is meant for;
// empty when it fits.
QString imageCapacityError(const QString &path, int imageSize, int capacity);
