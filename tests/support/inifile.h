// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariantMap>

// Writes values ("group/key" to value) into the INI file at path, as a user
// editing it by hand might have left them.
void writeIniFile(const QString &path, const QVariantMap &values);
