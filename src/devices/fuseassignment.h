// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One "NAME=0xVV" of a fuse write: a fuse byte named as the chip's data
// sheet names it (a UPDI chip's configuration byte such as SYSCFG0, or LOW,
// HIGH, EXT on the others), any case, and its new value.
struct FuseAssignment {
    QString name;
    unsigned char value = 0;

    // A byte as hexadecimal digits, with or without "0x": "62", "0x62".
    static bool parseByte(const QString &text, unsigned char *value);
    // NAME=VV; false for anything else (no '=', no name, not a byte).
    static bool parse(const QString &word, FuseAssignment *assignment);
    // The names the device's fuse bytes answer to, in its order.
    static QStringList byteNames(const DeviceInfo &device);
    // The index of the named byte among the device's fuse bytes (the group on
    // ISP chips, the configuration byte's index on UPDI chips); -1 when the
    // device has no byte of that name.
    static int byteIndex(const DeviceInfo &device, const QString &name);
};
