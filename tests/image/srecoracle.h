// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// srec_cat (Debian package srecord) as the outside judge of Intel HEX and
// S-record files.
namespace SrecOracle {

// False where srec_cat cannot be started: the Windows tests run under Wine,
// which does not start the build machine's own programs.
bool available();

// The bytes srec_cat reads from an Intel HEX file, from address 0 with gaps as
// 0x00. False, with srec_cat's complaint in *error, when it rejects the file.
bool hexToBinary(const QString &hexPath, QByteArray *image, QString *error);

// The bytes srec_cat reads from a Motorola S-record file, as hexToBinary.
bool srecToBinary(const QString &srecPath, QByteArray *image, QString *error);

// Writes image as Intel HEX through srec_cat (extended linear address records).
bool binaryToHex(const QByteArray &image, const QString &hexPath, QString *error);

} // namespace SrecOracle
