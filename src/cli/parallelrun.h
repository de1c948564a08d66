// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clioptions.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QVector>

class QIODevice;

// One command on several boards at once: a thread per port, each running its
// own session as kiplo-cli would for that port alone. Each port's outcome is
// one line as it ends, then a table of all of them (port, chip, result,
// time); with --json, an array of the ports' reports instead. Succeeds only
// when every port did.
class ParallelRun
{
    Q_DECLARE_TR_FUNCTIONS(ParallelRun)

public:
    ParallelRun(const CliOptions &options, QIODevice *out);

    // The exit status: 0 when every port succeeded, else the worst of theirs.
    int exec();

private:
    struct Board {
        QString port;
        int code = -1;
        double seconds = 0;
        QJsonObject report; // its --json report
        QString chip;
        QString error;
    };

    void runBoard(Board *board) const;

    CliOptions options;
    QIODevice *out;
};
