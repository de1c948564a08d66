// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "resources.h"
#include "serialport.h"
#include "startoptions.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>
#include <cstdio>

namespace {

// Help and version on standard output, a usage error on standard error.
int answer(StartOptions::ParseResult result, const QString &text)
{
    if (result == StartOptions::UsageError) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 2;
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    StartOptions options;
    QString text;
    QTranslator translator;
    {
        // Help and version need no display, only the widget application
        // does. Qt's own options (-platform ...) are known only to that one,
        // so everything else is decided after it has taken them.
        QCoreApplication probe(argc, argv);
        installKiploTranslation(&translator, StartOptions::language(probe.arguments()));
        const StartOptions::ParseResult result = StartOptions::parse(probe.arguments(), &options, &text);
        if (result == StartOptions::Help || result == StartOptions::Version)
            return answer(result, text);
        // Qt would abort the process without a word of its own.
        if (!StartOptions::hasDisplay(probe.arguments())) {
            std::fprintf(stderr, "%s\n", StartOptions::noDisplayText().toLocal8Bit().constData());
            return 1;
        }
    }
    QApplication app(argc, argv);
    // The catalogue stays loaded; only its registration went with the probe.
    QCoreApplication::installTranslator(&translator);
    const StartOptions::ParseResult result = StartOptions::parse(QApplication::arguments(), &options, &text);
    if (result != StartOptions::Ok)
        return answer(result, text);
    app.setWindowIcon(QIcon(QStringLiteral(":icon1.ico")));
    if (options.verbose)
        SerialPort::setTrace(stderr);
    // Destroyed before the application, so that the communication thread has
    // ended while Qt is still there.
    MainWindow window(nullptr, options.port);
    window.show();
    if (options.runTarget)
        window.runTarget();
    return app.exec();
}
