// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitlisting.h"

QStringList bitListing(const QString &caption, int value, const std::array<QString, 8> &texts,
                       const std::array<QString, 8> &names, bool namedOnly)
{
    QStringList lines{QStringLiteral("%1 0x%2").arg(caption, QString::asprintf("%02X", value & 0xFF))};
    for (int b = 7; b >= 0; --b) {
        const QString &name = names[size_t(b)];
        if (namedOnly && name.isEmpty())
            continue;
        QString line = QStringLiteral("  bit%1 %2").arg(b).arg((value >> b) & 1);
        const QString text = texts[size_t(b)].trimmed().isEmpty() ? name : texts[size_t(b)].trimmed();
        if (!text.isEmpty())
            line += QLatin1Char(' ') + text;
        lines << line;
    }
    return lines;
}
