// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicecatalogue.h"

#include <QStringList>
#include <QVector>

// The three fuse bytes (low, high, extended) against the 24 bits of the
// check boxes and the rules: bit b of byte g is entry g * 8 + b.
DeviceCatalogue::FuseBits fuseBitsOf(const unsigned char fuses[3]);
void fuseBytesOf(const DeviceCatalogue::FuseBits &bits, unsigned char fuses[3]);

// The words for a fuse byte's group ("ヒューズ下位" …).
QString fuseGroupName(int group);

// One error line for each byte of groups that read back other than it was
// written, naming the byte, what was written and what was read; none when
// all agree.
QStringList fuseReadBackErrors(const unsigned char written[3], const unsigned char read[3],
                               const QVector<int> &groups);
