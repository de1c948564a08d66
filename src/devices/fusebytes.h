// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicecatalogue.h"
#include "deviceinfo.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

// The three fuse bytes (low, high, extended) as the 24 bits of the check
// boxes and the rules: bit b of byte g is entry g * 8 + b.
DeviceCatalogue::FuseBits fuseBitsOf(const unsigned char fuses[3]);

// The words for a fuse byte's group ("ヒューズ下位" …).
QString fuseGroupName(int group);

// The words for the fuse byte at index (fuseByteCount() indexing): the
// group's words on ISP chips, the configuration byte's name on UPDI chips.
QString fuseByteName(const DeviceInfo &device, int index);

// The fuse bytes the device has, as indexes of its fuseByteCount() bytes:
// its groups on ISP chips, every configuration byte on UPDI chips.
QVector<int> fuseByteIndexes(const DeviceInfo &device);

// One error line for each of the device's fuse bytes that read back other
// than it was written, naming the byte, what was written and what was read;
// none when all agree.
QStringList fuseReadBackErrors(const DeviceInfo &device, const QByteArray &written, const QByteArray &read);
