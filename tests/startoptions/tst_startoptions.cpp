// SPDX-License-Identifier: GPL-3.0-or-later
#include "configstore.h"
#include "startoptions.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestStartOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void runTarget_data();
    void runTarget();
    void language_data();
    void language();
    void withoutDisplay_data();
    void withoutDisplay();
};

void TestStartOptions::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("text"); // contained in the text given back

    QTest::newRow("nothing: the setting's port") << QStringList() << int(StartOptions::Ok) << ""
                                                 << "";
    QTest::newRow("port for this run")
        << QStringList{"--port", "SIM:ATmega88"} << int(StartOptions::Ok) << "SIM:ATmega88"
        << "";
    QTest::newRow("port with equals sign")
        << QStringList{"--port=/dev/ttyUSB0"} << int(StartOptions::Ok) << "/dev/ttyUSB0"
        << "";
    QTest::newRow("help") << QStringList{"--help"} << int(StartOptions::Help) << ""
                          << "--port <NAME>";
    QTest::newRow("version") << QStringList{"--version"} << int(StartOptions::Version) << ""
                             << "KIPLO 1.1.1.0";
    QTest::newRow("port without a name") << QStringList{"--port"} << int(StartOptions::UsageError) << ""
                                         << "port";
    QTest::newRow("empty port name") << QStringList{"--port", ""} << int(StartOptions::UsageError) << ""
                                     << "port";
    QTest::newRow("unknown option") << QStringList{"--baud", "9600"} << int(StartOptions::UsageError) << ""
                                    << "baud";
    QTest::newRow("stray argument") << QStringList{"firmware.hex"} << int(StartOptions::UsageError) << ""
                                    << "firmware.hex";
    QTest::newRow("language") << QStringList{"--lang", "en"} << int(StartOptions::Ok) << ""
                              << "";
    QTest::newRow("language nobody speaks here")
        << QStringList{"--lang=fr"} << int(StartOptions::UsageError) << ""
        << "fr";
    QTest::newRow("language without a value") << QStringList{"--lang"} << int(StartOptions::UsageError) << ""
                                              << "lang";
}

void TestStartOptions::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, result);
    QFETCH(QString, port);
    QFETCH(QString, text);

    StartOptions options;
    QString given;
    QCOMPARE(int(StartOptions::parse(QStringList{"kiplo"} + args, &options, &given)), result);
    QCOMPARE(options.port, port);
    QVERIFY2(given.contains(text), qPrintable(given));
}

void TestStartOptions::runTarget_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("run");

    QTest::newRow("not asked") << QStringList{"--port", "SIM"} << false;
    QTest::newRow("asked, beside a port") << QStringList{"--run", "--port", "SIM"} << true;
}

void TestStartOptions::runTarget()
{
    QFETCH(QStringList, args);
    QFETCH(bool, run);

    StartOptions options;
    QString given;
    QCOMPARE(int(StartOptions::parse(QStringList{"kiplo"} + args, &options, &given)), int(StartOptions::Ok));
    QCOMPARE(options.runTarget, run);
    QCOMPARE(options.port, QString("SIM"));
}

void TestStartOptions::language_data()
{
    QTest::addColumn<QString>("system");  // LC_ALL
    QTest::addColumn<QString>("setting"); // "language" in kiplo.ini, if any
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("language");

    QTest::newRow("C locale") << "C"
                              << "" << QStringList() << "ja";
    QTest::newRow("English system") << "en_US.UTF-8"
                                    << "" << QStringList() << "en";
    QTest::newRow("setting over the system") << "en_US.UTF-8"
                                             << "ja" << QStringList() << "ja";
    QTest::newRow("setting in capitals") << "C"
                                         << "EN" << QStringList() << "en";
    QTest::newRow("unknown setting is auto") << "C"
                                             << "english" << QStringList() << "ja";
    QTest::newRow("--lang over the setting") << "C"
                                             << "ja" << QStringList{"--lang", "en"} << "en";
    QTest::newRow("--lang= over the system") << "en_US.UTF-8"
                                             << "" << QStringList{"--lang=ja"} << "ja";
}

// The language is known from kiplo.ini beside the program before the
// command line is checked.
void TestStartOptions::language()
{
    QFETCH(QString, system);
    QFETCH(QString, setting);
    QFETCH(QStringList, args);
    QFETCH(QString, language);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ConfigStore::setProgramDirectory(dir.path());
    const QByteArray previous = qgetenv("LC_ALL");
    qputenv("LC_ALL", system.toLatin1());
    const auto restore = qScopeGuard([&] {
        qputenv("LC_ALL", previous);
        ConfigStore::setProgramDirectory(QString());
    });
    if (!setting.isEmpty()) {
        QSettings ini(ConfigStore::iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("config/language"), setting);
    }
    QCOMPARE(StartOptions::language(QStringList{"kiplo"} + args), language);
}

void TestStartOptions::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("the window") << QStringList{"--lang", "en", "--port", "SIM"} << 1 << ""
                                << StartOptions::noDisplayText() + "\n";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--port"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "KIPLO "
                             << "";
}

// Without a display Qt would abort the program (exit 134): it says why
// instead and names the command-line tool; help and version need none.
void TestStartOptions::withoutDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    environment.insert("XDG_CONFIG_HOME", home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KIPLO_WINDOW_PATH), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    QVERIFY(QString::fromLocal8Bit(process.readAllStandardOutput()).contains(out));
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), err);
    QVERIFY(StartOptions::hasDisplay({"kiplo", "-platform", "offscreen"}));
#else
    QSKIP("a display is always there");
#endif
}

QTEST_GUILESS_MAIN(TestStartOptions)
#include "tst_startoptions.moc"
