#include "startoptions.h"

#include <QtTest>

class TestStartOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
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

QTEST_GUILESS_MAIN(TestStartOptions)
#include "tst_startoptions.moc"
