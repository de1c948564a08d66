// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The settings record: INI key to value (bool, int or text). Readers look a
// value up by key and convert it when they use it, because values read from
// the file arrive as text while defaults keep their typed form.
using ConfigData = QMap<QString, QVariant>;
