// SPDX-License-Identifier: GPL-3.0-or-later
#include "runcli.h"

#include "clioptions.h"
#include "clisession.h"
#include "parallelrun.h"
#include "resources.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>

int runCli(const QStringList &args, QIODevice *in, QIODevice *out, QIODevice *err)
{
    static QTranslator *translator = nullptr;
    if (!translator)
        translator = new QTranslator(QCoreApplication::instance());
    installKiploTranslation(translator, CliOptions::language(args));

    CliOptions options;
    QString text;
    switch (CliOptions::parse(args, &options, &text)) {
    case CliOptions::Help:
    case CliOptions::Version:
        out->write(text.toUtf8());
        return CliSession::Success;
    case CliOptions::UsageError:
        err->write(QCoreApplication::translate("CliOptions", "%1\nTry --help.\n").arg(text).toUtf8());
        // The parser stopped early, so --json is looked for by hand.
        if (args.contains(QStringLiteral("--json"))) {
            const QJsonObject report{{QStringLiteral("ok"), false},
                                     {QStringLiteral("exitCode"), int(CliSession::Usage)},
                                     {QStringLiteral("error"), text}};
            out->write(QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n');
        }
        return CliSession::Usage;
    case CliOptions::Ok:
        break;
    }
    // Even with --quiet: the run does not do what the file says.
    for (const QString &warning : qAsConst(options.settingsWarnings))
        err->write((warning + QLatin1Char('\n')).toUtf8());
    // Straight to the process's standard error: the lines come from every
    // port's thread as the bytes cross.
    if (options.verbose)
        SerialPort::setTrace(stderr);
    int code;
    if (options.ports.size() > 1) {
        code = ParallelRun(options, out).exec();
    } else {
        CliSession session(options, in, out, err);
        code = session.exec();
    }
    SerialPort::setTrace(nullptr);
    return code;
}
