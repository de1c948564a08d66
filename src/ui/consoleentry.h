// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One stored console line, without line break, and its MessageKind.
struct ConsoleEntry {
    QString text;
    int kind = 0;
};
