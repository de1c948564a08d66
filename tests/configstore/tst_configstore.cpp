// SPDX-License-Identifier: GPL-3.0-or-later
#include "configstore.h"
#include "inifile.h"
#include "resources.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// Checks how ConfigStore fills a settings record from an INI file, writes one back, and picks the
// path of that file. QtTest runs initTestCase() once and init() before each test and each data
// row, so they all start with an empty temporary directory. Tests that need a file put one there
// with writeIni(), open it through QSettings and compare the loaded record with literal values, so
// a changed default shows up here. The last path test also changes process-wide state, which has
// to be put back before anything else runs.
class TestConfigStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void missingFileGivesDefaults();
    void fileValuesArriveAsText();
    void spiDelayBroughtIntoBounds_data();
    void spiDelayBroughtIntoBounds();
    void saveKeepsKeysTheRecordLacks();
    void emptyNewlineRoundTrips();
    void iniPathIsBesideTheExecutable();
    void iniPathFallsBackToTheUserConfiguration_data();
    void iniPathFallsBackToTheUserConfiguration();

private:
    QString iniFile() const { return dir->filePath(QStringLiteral("kiplo.ini")); }
    // A file as a user might have edited it: "group/key" to text.
    void writeIni(const QVariantMap &values) const { writeIniFile(iniFile(), values); }
    // Replaced by init(); deleting the old object also removes its directory from disk.
    QScopedPointer<QTemporaryDir> dir;
    // A member because the application does not take ownership of an installed translator, which
    // must stay alive while the tests run.
    QTranslator translator;
};

void TestConfigStore::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestConfigStore::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TestConfigStore::missingFileGivesDefaults()
{
    // Nothing has written the file yet, so every value in the record has to come from the
    // defaults.
    QSettings settings(iniFile(), QSettings::IniFormat);
    const ConfigData record = ConfigStore::load(settings);

    const auto entries = ConfigStore::defaultEntries();
    QCOMPARE(entries.size(), 31);
    QStringList keys;
    for (const auto &entry : entries)
        keys << entry.first;
    // The key order is checked in two slices. The twelve pinconf keys take positions 9 to 20, so
    // positions 10 to 19, left out here, are covered by the value loop below.
    QCOMPARE(keys.mid(0, 10),
             QStringList({"connectonboot", "pipename", "tcpport", "synchmode", "stk500variant", "comport",
                          "baudrate", "spidelay", "targetif", "pinconf00"}));
    QCOMPARE(keys.mid(20),
             QStringList({"pinconf32", "pinname0", "pinname1", "pinname2", "pinname3", "pinname4", "pinname5",
                          "pinreadinterval", "newlinecode", "exectargetafterwriting", "language"}));
    QCOMPARE(record.size(), 31);
    QCOMPARE(record, ConfigStore::defaults());

    QCOMPARE(record.value("connectonboot"), QVariant(true));
    QCOMPARE(record.value("pipename"), QVariant("kiplo"));
    QCOMPARE(record.value("tcpport"), QVariant(12000));
    QCOMPARE(record.value("synchmode"), QVariant(1));
    QCOMPARE(record.value("stk500variant"), QVariant("bootloader"));
    QCOMPARE(record.value("comport"), QVariant("COM1"));
    QCOMPARE(record.value("baudrate"), QVariant(115200));
    QCOMPARE(record.value("spidelay"), QVariant(100));
    QCOMPARE(record.value("targetif"), QVariant(0));
    for (int pin = 0; pin < 4; ++pin) {
        QCOMPARE(record.value(QString("pinconf%1%2").arg(pin).arg(0)), QVariant(2));
        QCOMPARE(record.value(QString("pinconf%1%2").arg(pin).arg(1)), QVariant(1));
        QCOMPARE(record.value(QString("pinconf%1%2").arg(pin).arg(2)), QVariant(2));
    }
    QCOMPARE(record.value("pinname0"), QVariant("PB0"));
    QCOMPARE(record.value("pinname3"), QVariant("PB3"));
    QCOMPARE(record.value("pinname4"), QVariant("DSR"));
    QCOMPARE(record.value("pinname5"), QVariant("CTS"));
    QCOMPARE(record.value("pinreadinterval"), QVariant(500));
    QCOMPARE(record.value("newlinecode"), QVariant("\n"));
    QCOMPARE(record.value("exectargetafterwriting"), QVariant(false));
    QCOMPARE(record.value("language"), QVariant("auto"));
}

void TestConfigStore::fileValuesArriveAsText()
{
    writeIni({{"config/baudrate", "9600"},
              {"config/pinreadinterval", "soon"},
              {"config/connectonboot", "false"},
              {"config/unknownkey", "kept"},
              {"gui/fuse", "1"}});
    QSettings settings(iniFile(), QSettings::IniFormat);
    const ConfigData record = ConfigStore::load(settings);
    QCOMPARE(record.size(), 31);
    QCOMPARE(record.value("baudrate").toInt(), 9600);
    // Text that is no number converts to 0; the default of 500 does not step in for it.
    QCOMPARE(record.value("pinreadinterval").toInt(), 0);
    QCOMPARE(record.value("connectonboot").toBool(), false);
    QVERIFY(!record.contains("unknownkey"));
    // An open group would prefix every later key the caller reads, so load() has to close the one
    // it uses.
    QCOMPARE(settings.group(), QString());
}

void TestConfigStore::spiDelayBroughtIntoBounds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("warned");

    QTest::newRow("above the top") << "99999999" << 10000 << true;
    // Larger than 2147483647, so a plain toInt() would fail and give 0; the value must still count
    // as too high and end at 10000.
    QTest::newRow("beyond an int") << "99999999999" << 10000 << true;
    QTest::newRow("below zero") << "-5" << 0 << true;
    QTest::newRow("the top") << "10000" << 10000 << false;
    QTest::newRow("zero") << "0" << 0 << false;
    // The 0 that the failed conversion gives is within the bounds, so no warning is expected.
    QTest::newRow("not a number, read as 0") << "fast" << 0 << false;
}

void TestConfigStore::spiDelayBroughtIntoBounds()
{
    QFETCH(QString, stored);
    QFETCH(int, delay);
    QFETCH(bool, warned);

    writeIni({{"config/spidelay", stored}, {"config/baudrate", "9600"}});
    QSettings settings(iniFile(), QSettings::IniFormat);
    QStringList warnings;
    const ConfigData record = ConfigStore::load(settings, &warnings);
    QCOMPARE(record.value("spidelay").toInt(), delay);
    QCOMPARE(record.value("baudrate").toInt(), 9600);
    // Looked up and filled as the user would see it: for "-5" the arguments are -5, 0, 10000 and
    // 0. It quotes the stored text, not the number read from it.
    const QString warning = QCoreApplication::translate("ConfigStore", "tr_warn_spidelay")
                                .arg(stored)
                                .arg(ConfigStore::spiDelayMinimum)
                                .arg(ConfigStore::spiDelayMaximum)
                                .arg(delay);
    QCOMPARE(warnings, warned ? QStringList{warning} : QStringList());
    // The warnings list is optional; without it the value must be corrected all the same.
    QCOMPARE(ConfigStore::load(settings).value("spidelay").toInt(), delay);
}

void TestConfigStore::saveKeepsKeysTheRecordLacks()
{
    writeIni({{"config/pipename", "other"}, {"config/unknownkey", "kept"}, {"config/baudrate", "9600"}});
    {
        // The inner scope matters: the QSettings destructor writes pending changes to the file
        // before it is opened again below.
        QSettings settings(iniFile(), QSettings::IniFormat);
        ConfigData record;
        record.insert("baudrate", 14400);
        ConfigStore::save(settings, record);
    }
    QSettings settings(iniFile(), QSettings::IniFormat);
    settings.beginGroup("config");
    // Three keys, the same as were written: save() changes baudrate and neither removes the other
    // two nor adds defaults for keys the record lacks.
    QCOMPARE(settings.childKeys().size(), 3);
    QCOMPARE(settings.value("pipename").toString(), QString("other"));
    QCOMPARE(settings.value("unknownkey").toString(), QString("kept"));
    QCOMPARE(settings.value("baudrate").toInt(), 14400);
}

void TestConfigStore::emptyNewlineRoundTrips()
{
    ConfigData record = ConfigStore::defaults();
    // An empty newline code is a valid choice, so loading must not mistake it for a missing key
    // and return the default "\n".
    record.insert("newlinecode", QString());
    // Line breaks and characters with a meaning in INI syntax must survive the escaping on the way
    // out and in.
    record.insert("pinname2", QString("\r\n=;#[x]"));
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        ConfigStore::save(settings, record);
    }
    QSettings settings(iniFile(), QSettings::IniFormat);
    const ConfigData loaded = ConfigStore::load(settings);
    QCOMPARE(loaded.value("newlinecode").toString(), QString());
    QCOMPARE(loaded.value("pinname2").toString(), QString("\r\n=;#[x]"));
    QCOMPARE(loaded.value("connectonboot").toBool(), true);
}

void TestConfigStore::iniPathIsBesideTheExecutable()
{
    QCOMPARE(ConfigStore::iniPath(), QCoreApplication::applicationDirPath() + "/kiplo.ini");
}

void TestConfigStore::iniPathFallsBackToTheUserConfiguration_data()
{
    QTest::addColumn<QString>("programDirectory");
    QTest::addColumn<bool>("beside");

    QTest::newRow("writable directory keeps the file beside the program") << "program" << true;
    // Only "program" is created by the test; "missing" does not exist, so no file can be written
    // below it.
    QTest::newRow("directory that cannot be written") << "missing/program" << false;
}

void TestConfigStore::iniPathFallsBackToTheUserConfiguration()
{
    QFETCH(QString, programDirectory);
    QFETCH(bool, beside);

    QVERIFY(QDir(dir->path()).mkdir("program"));
    const QString program = dir->filePath(programDirectory);
    const QString userConfig = dir->filePath("config");
    // The user's configuration folder: XDG's on Linux, %APPDATA% on Windows.
#ifdef Q_OS_WIN
    const char *const variable = "APPDATA";
#else
    const char *const variable = "XDG_CONFIG_HOME";
#endif
    const QByteArray oldConfigHome = qgetenv(variable);
    // The variable takes native separators and bytes in the file system's encoding, as the system
    // itself would set it.
    qputenv(variable, QFile::encodeName(QDir::toNativeSeparators(userConfig)));
    ConfigStore::setProgramDirectory(program);
    const QString path = ConfigStore::iniPath();
    // Set back before the first check on the path, because a failing QCOMPARE returns at once and
    // would leave the directory set for later tests.
    ConfigStore::setProgramDirectory(QString());
    qputenv(variable, oldConfigHome);

    // Under the temporary directory this is program/kiplo.ini in the first row and
    // config/kiplo/kiplo.ini in the second.
    QCOMPARE(path, beside ? program + "/kiplo.ini" : userConfig + "/kiplo/kiplo.ini");
    // The settings reach the file, its folder made on the way; the probe
    // leaves nothing behind.
    {
        QSettings settings(path, QSettings::IniFormat);
        ConfigStore::save(settings, ConfigStore::defaults());
    }
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QDir(dir->filePath("program")).entryList(QDir::Files),
             beside ? QStringList{"kiplo.ini"} : QStringList());
}

// Creates a QCoreApplication, which applicationDirPath() needs, and requires no display.
QTEST_GUILESS_MAIN(TestConfigStore)
#include "tst_configstore.moc"
