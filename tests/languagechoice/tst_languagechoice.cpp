// SPDX-License-Identifier: GPL-3.0-or-later
#include "languagechoice.h"

#include <QProcessEnvironment>
#include <QtTest>

// Tests how the interface language is chosen between "ja" and "en". fromEnvironment and
// fromUiLanguages each turn the system's preferences into one of the two, resolve weighs a request
// and a stored setting against such a system value, and optionValue picks an option such as --lang
// out of the raw arguments. The functions are called with all their inputs as arguments, so the
// tables do not depend on the machine's own locale.
class TestLanguageChoice : public QObject
{
    Q_OBJECT

private slots:
    void fromEnvironment_data();
    void fromEnvironment();
    void fromUiLanguages_data();
    void fromUiLanguages();
    void resolve_data();
    void resolve();
    void optionValue_data();
    void optionValue();
};

void TestLanguageChoice::fromEnvironment_data()
{
    // Each variable as "NAME=value"; an empty value is set but empty.
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("language");

    // Without a locale, or with C or POSIX, the result is Japanese. Any other locale in this table
    // gives Japanese only if its language is ja, and English otherwise, as for German.
    QTest::newRow("nothing set") << QStringList() << "ja";
    QTest::newRow("C") << QStringList{"LANG=C"} << "ja";
    QTest::newRow("POSIX") << QStringList{"LANG=POSIX"} << "ja";
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << "ja";
    QTest::newRow("Japanese") << QStringList{"LANG=ja_JP.UTF-8"} << "ja";
    // The codeset after the dot has no influence on the choice.
    QTest::newRow("Japanese, EUC-JP") << QStringList{"LANG=ja_JP.eucJP"} << "ja";
    QTest::newRow("English") << QStringList{"LANG=en_US.UTF-8"} << "en";
    QTest::newRow("German") << QStringList{"LANG=de_DE.UTF-8"} << "en";
    QTest::newRow("language only") << QStringList{"LANG=en"} << "en";
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8"} << "ja";
    // LC_ALL comes before LC_MESSAGES, which comes before LANG; the first one that is not empty
    // decides alone.
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"LC_ALL=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8", "LANG=ja_JP.UTF-8"} << "en";
    // A C locale in LC_ALL still counts as set, so the search ends there and LANG=en_US is not
    // consulted.
    QTest::newRow("LC_ALL=C over LANG") << QStringList{"LC_ALL=C.UTF-8", "LANG=en_US.UTF-8"} << "ja";
    QTest::newRow("empty LC_ALL counts as unset") << QStringList{"LC_ALL=", "LANG=en_US.UTF-8"} << "en";
    QTest::newRow("LANGUAGE over LANG") << QStringList{"LANGUAGE=en", "LANG=ja_JP.UTF-8"} << "en";
    QTest::newRow("LANGUAGE over LC_ALL") << QStringList{"LANGUAGE=ja", "LC_ALL=en_US.UTF-8"} << "ja";
    // The list is read from left to right: fr is passed over, ja_JP matches as ja, and en is not
    // reached.
    QTest::newRow("LANGUAGE: first of ours in the list")
        << QStringList{"LANGUAGE=fr:ja_JP:en", "LANG=en_US.UTF-8"} << "ja";
    // A LANGUAGE list without ja or en gives English and does not fall back to LANG, which would
    // have given ja.
    QTest::newRow("LANGUAGE with none of ours") << QStringList{"LANGUAGE=fr:de", "LANG=ja_JP.UTF-8"} << "en";
    QTest::newRow("empty LANGUAGE counts as unset") << QStringList{"LANGUAGE=", "LANG=ja_JP.UTF-8"} << "ja";
    // LANGUAGE takes effect only when the other variables name a real locale, so here and in the
    // next row the Japanese default stays.
    QTest::newRow("LANGUAGE ignored without a locale") << QStringList{"LANGUAGE=en"} << "ja";
    QTest::newRow("LANGUAGE ignored in the C locale") << QStringList{"LANGUAGE=en", "LC_ALL=C"} << "ja";
}

void TestLanguageChoice::fromEnvironment()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, language);
    // Starts empty, so variables of the machine running the test cannot leak in.
    QProcessEnvironment environment;
    // The name is the part before the first equals sign and the value is all the rest. "LC_ALL="
    // therefore inserts an empty value, which differs from leaving the variable out.
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QCOMPARE(LanguageChoice::fromEnvironment(environment), language);
}

void TestLanguageChoice::fromUiLanguages_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("language");

    // An empty list gives the same Japanese default as an environment without a locale.
    QTest::newRow("none") << QStringList() << "ja";
    QTest::newRow("Japanese first") << QStringList{"ja-JP", "en-US"} << "ja";
    QTest::newRow("English first") << QStringList{"en-US", "ja-JP"} << "en";
    QTest::newRow("French") << QStringList{"fr-FR"} << "en";
}

void TestLanguageChoice::fromUiLanguages()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, language);
    QCOMPARE(LanguageChoice::fromUiLanguages(languages), language);
}

void TestLanguageChoice::resolve_data()
{
    // The columns are in order of precedence: a valid request beats the setting, and a valid
    // setting beats the system. In most rows the overruled value differs from the expected one, so
    // taking the wrong source fails.
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("language");

    QTest::newRow("auto: the system's") << ""
                                        << "auto"
                                        << "en"
                                        << "en";
    QTest::newRow("no setting: the system's") << ""
                                              << ""
                                              << "ja"
                                              << "ja";
    QTest::newRow("setting ja") << ""
                                << "ja"
                                << "en"
                                << "ja";
    QTest::newRow("setting en") << ""
                                << "en"
                                << "ja"
                                << "en";
    // Surrounding spaces and letter case are ignored, so " En " is read as en.
    QTest::newRow("setting as a user might type it") << ""
                                                     << " En "
                                                     << "ja"
                                                     << "en";
    QTest::newRow("unknown setting: auto") << ""
                                           << "deutsch"
                                           << "ja"
                                           << "ja";
    QTest::newRow("request over the setting") << "ja"
                                              << "en"
                                              << "en"
                                              << "ja";
    QTest::newRow("request over the system") << "en"
                                             << "auto"
                                             << "ja"
                                             << "en";
    // An unknown request does not jump to the system language: the setting is still honoured,
    // giving en and not ja.
    QTest::newRow("unknown request ignored") << "fr"
                                             << "en"
                                             << "ja"
                                             << "en";
}

void TestLanguageChoice::resolve()
{
    QFETCH(QString, requested);
    QFETCH(QString, setting);
    QFETCH(QString, system);
    QFETCH(QString, language);
    QCOMPARE(LanguageChoice::resolve(requested, setting, system), language);
}

void TestLanguageChoice::optionValue_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("value");

    QTest::newRow("absent") << QStringList{"--port", "SIM", "info"} << "";
    QTest::newRow("separate value") << QStringList{"--port", "SIM", "--lang", "en", "info"} << "en";
    QTest::newRow("with equals sign") << QStringList{"--lang=ja"} << "ja";
    // Both spellings compete on equal terms, and the later one on the command line decides.
    QTest::newRow("the last one wins") << QStringList{"--lang", "en", "--lang=ja"} << "ja";
    QTest::newRow("no value") << QStringList{"info", "--lang"} << "";
    // A bare "--" ends the options, so what follows is not searched.
    QTest::newRow("after the end of options") << QStringList{"--", "--lang", "en"} << "";
    // The name must match in full: --language is not taken for --lang.
    QTest::newRow("another option") << QStringList{"--language", "en"} << "";
    QTest::newRow("program name is not an option") << QStringList() << "";
}

void TestLanguageChoice::optionValue()
{
    QFETCH(QStringList, args);
    QFETCH(QString, value);
    // The program name is put first and is deliberately spelled like the option. The search must
    // begin after it; otherwise the "absent" row could take "--port" as the value.
    QCOMPARE(LanguageChoice::optionValue(QStringList{"--lang"} + args, QStringLiteral("lang")), value);
}

QTEST_GUILESS_MAIN(TestLanguageChoice)
#include "tst_languagechoice.moc"
