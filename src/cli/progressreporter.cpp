// SPDX-License-Identifier: GPL-3.0-or-later
#include "progressreporter.h"

#include <QFileDevice>
#include <QString>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int barWidth = 40;

bool isTerminal(int fd)
{
#ifdef Q_OS_WIN
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

} // namespace

ProgressReporter::ProgressReporter(QIODevice *output, Style style) : output(output), style(style) {}

ProgressReporter::Style ProgressReporter::styleFor(QIODevice *output)
{
    const auto *file = qobject_cast<QFileDevice *>(output);
    return file && file->handle() >= 0 && isTerminal(file->handle()) ? Bar : Lines;
}

void ProgressReporter::update(int done, int newTotal)
{
    // The write job opens with 0/0 before it knows its size.
    if (style == Silent || newTotal <= 0)
        return;
    if (newTotal != total) {
        finish();
        total = newTotal;
    }
    open = true;
    const int tenth = int(qint64(done) * 10 / total);
    if (style == Lines) {
        if (tenth == lastTenth)
            return;
        lastTenth = tenth;
        output->write(QStringLiteral("%1/%2\n").arg(done).arg(total).toUtf8());
        return;
    }
    const int filled = int(qint64(done) * barWidth / total);
    const QString bar =
        QStringLiteral("\r[%1%2] %3/%4")
            .arg(QString(filled, QLatin1Char('#')), QString(barWidth - filled, QLatin1Char('.')))
            .arg(done)
            .arg(total);
    output->write(bar.toUtf8());
}

void ProgressReporter::finish()
{
    if (open && style == Bar)
        output->write("\n");
    open = false;
    total = -1;
    lastTenth = -1;
}
