// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallelrun.h"

#include "clisession.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <memory>

namespace {

// Columns line up on a terminal: Japanese characters take two cells.
int cells(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

QString padded(const QString &text, int width)
{
    return text + QString(qMax(width - cells(text), 0), QLatin1Char(' '));
}

} // namespace

ParallelRun::ParallelRun(const CliOptions &options, QIODevice *out) : options(options), out(out) {}

void ParallelRun::runBoard(Board *board) const
{
    CliOptions own = options;
    own.connection.port = board->port;
    own.ports.clear();
    // Each port's report is gathered to be laid out with the others'.
    own.json = true;
    own.quiet = true;
    QBuffer in;
    QBuffer output;
    QBuffer errors;
    in.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    errors.open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    {
        CliSession session(own, &in, &output, &errors);
        board->code = session.exec();
    }
    board->seconds = timer.nsecsElapsed() / 1e9;
    board->report = QJsonDocument::fromJson(output.data()).object();
    board->chip = board->report.value(QStringLiteral("device")).toString();
    board->error = board->report.value(QStringLiteral("error")).toString();
}

int ParallelRun::exec()
{
    QVector<Board> boards(options.ports.size());
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < boards.size(); ++i) {
        boards[i].port = options.ports.at(i);
        Board *board = &boards[i];
        threads.emplace_back(QThread::create([this, board] { runBoard(board); }));
        threads.back()->start();
    }
    int code = CliSession::Success;
    QJsonArray reports;
    for (int i = 0; i < boards.size(); ++i) {
        threads[size_t(i)]->wait();
        const Board &board = boards[i];
        code = qMax(code, board.code);
        reports.append(board.report);
        if (options.json)
            continue;
        const QString outcome =
            board.code == CliSession::Success ? tr("ok") : tr("failed: %1").arg(board.error);
        out->write(QStringLiteral("%1: %2\n").arg(board.port, outcome).toUtf8());
    }
    if (options.json) {
        out->write(QJsonDocument(reports).toJson(QJsonDocument::Compact) + '\n');
        return code;
    }
    const QString result = tr("result");
    int portWidth = cells(tr("port"));
    int chipWidth = cells(tr("chip"));
    int resultWidth = qMax(cells(result), qMax(cells(tr("ok")), cells(tr("failed"))));
    for (const Board &board : boards) {
        portWidth = qMax(portWidth, cells(board.port));
        chipWidth = qMax(chipWidth, cells(board.chip));
    }
    auto row = [&](const QString &port, const QString &chip, const QString &outcome, const QString &time) {
        out->write(
            QStringLiteral("%1  %2  %3  %4\n")
                .arg(padded(port, portWidth), padded(chip, chipWidth), padded(outcome, resultWidth), time)
                .toUtf8());
    };
    row(tr("port"), tr("chip"), result, tr("time"));
    for (const Board &board : boards)
        row(board.port, board.chip, board.code == CliSession::Success ? tr("ok") : tr("failed"),
            QStringLiteral("%1 s").arg(board.seconds, 0, 'f', 2));
    return code;
}
