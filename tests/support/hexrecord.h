// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// One Intel HEX data record (type 00) of data at a 16-bit address, with its
// checksum and a newline.
QByteArray hexRecord(int address, const QByteArray &data);
