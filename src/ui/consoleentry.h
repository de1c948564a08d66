#pragma once

#include <QString>

// One stored console line, without line break, and its MessageKind.
struct ConsoleEntry {
    QString text;
    int kind = 0;
};
