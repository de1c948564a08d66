// SPDX-License-Identifier: GPL-3.0-or-later
#include "partid.h"

namespace {

struct Prefix {
    const char *family;
    const char *id;
};

// Longest first: "AT90CAN" must win over a shorter family name.
const Prefix prefixes[] = {
    {"ATmega", "m"}, {"ATtiny", "t"}, {"AT90CAN", "c"}, {"AT90PWM", "pwm"}, {"AT90USB", "usb"},
};

} // namespace

QString PartId::of(const QString &chipName)
{
    for (const Prefix &p : prefixes) {
        const QString family = QLatin1String(p.family);
        if (chipName.startsWith(family, Qt::CaseInsensitive) && chipName.size() > family.size())
            return QLatin1String(p.id) + chipName.mid(family.size()).toLower();
    }
    return QString();
}

bool PartId::names(const QString &name, const QString &chipName)
{
    if (name.compare(chipName, Qt::CaseInsensitive) == 0)
        return true;
    const QString id = of(chipName);
    return !id.isEmpty() && name.compare(id, Qt::CaseInsensitive) == 0;
}
