// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifile.h"

#include <QSettings>

void writeIniFile(const QString &path, const QVariantMap &values)
{
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}
