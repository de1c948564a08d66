// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexrecord.h"

QByteArray hexRecord(int address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size())).append(char(address >> 8)).append(char(address)).append('\0') += data;
    int sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    return ":" + (bytes + char(-sum)).toHex().toUpper() + "\n";
}
