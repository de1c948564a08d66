// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QIODevice;

// The whole command-line programmer on the given streams: args as
// QCoreApplication::arguments() (program name first); returns the exit status
// (0 success, 1 failed operation, 2 bad usage). Needs a QCoreApplication; the
// translation catalogue of the run's language is installed by each call.
int runCli(const QStringList &args, QIODevice *in, QIODevice *out, QIODevice *err);
