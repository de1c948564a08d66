// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources.h"

#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Kana, kanji, Japanese punctuation and full-width forms.
const QRegularExpression japanese(
    QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
const QRegularExpression latinLetter(QStringLiteral("[A-Za-z]"));
const QRegularExpression placeholder(QStringLiteral("%[1-9]"));

// English source texts that both languages show as written.
const QStringList shownAsWritten{QStringLiteral("Messages/FlashROM:%1bytes * %2pages EEPROM:%3bytes")};

QStringList placeholders(const QString &text)
{
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

struct Message {
    QString context;
    QString source;
};

} // namespace

// Every text the sources hand to the lookup, found by lupdate, has its row
// under the context it is asked in, in each catalogue whose language it is
// not already written in: a key in both, a Japanese text (forms, memory view,
// catalogue) in the English one, an English one (the command lines) in the
// Japanese one. Otherwise the user would see a raw key or the other language.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextHasItsRows();
    void catalogueTextsInEnglish();
    void lookupIsByContextAndKey_data();
    void lookupIsByContextAndKey();

private:
    QTranslator translator;
    QTranslator japaneseCatalogue;
    QTranslator englishCatalogue;
    QVector<Message> found;
};

void TestTranslations::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
    QVERIFY(japaneseCatalogue.load(QStringLiteral(":/translation_ja")));
    QVERIFY(englishCatalogue.load(QStringLiteral(":/translation_en")));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ts = dir.filePath(QStringLiteral("found.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(KIPLO_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral(KIPLO_SOURCES), QStringLiteral("-ts"), ts});
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);
    QFile file(ts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    const QDomNodeList contexts = document.elementsByTagName(QStringLiteral("context"));
    for (int c = 0; c < contexts.size(); ++c) {
        const QDomElement context = contexts.at(c).toElement();
        const QString name = context.firstChildElement(QStringLiteral("name")).text();
        for (QDomElement message = context.firstChildElement(QStringLiteral("message")); !message.isNull();
             message = message.nextSiblingElement(QStringLiteral("message")))
            found.append({name, message.firstChildElement(QStringLiteral("source")).text()});
    }
}

void TestTranslations::everyTextHasItsRows()
{
    QStringList missing;
    QStringList wrong;
    int keys = 0;
    int formTexts = 0;
    for (const Message &m : qAsConst(found)) {
        const QByteArray context = m.context.toUtf8();
        const QByteArray source = m.source.toUtf8();
        const QString ja = japaneseCatalogue.translate(context.constData(), source.constData());
        const QString en = englishCatalogue.translate(context.constData(), source.constData());
        const QString where = m.context + QLatin1Char('/') + m.source;
        const bool key = m.source.startsWith(QLatin1String("tr_"));
        const bool inJapanese = m.source.contains(japanese);
        keys += key;
        formTexts += inJapanese;
        if ((key || inJapanese) && en.isEmpty())
            missing << QStringLiteral("en: ") + where;
        if ((key || (!inJapanese && m.source.contains(latinLetter) && !shownAsWritten.contains(where))) &&
            ja.isEmpty())
            missing << QStringLiteral("ja: ") + where;
        // The English row speaks English, and every row fills the source's places.
        if (en.contains(japanese))
            wrong << QStringLiteral("Japanese in en: ") + where;
        const QStringList places = placeholders(key ? ja : m.source);
        for (const QString &row : {ja, en}) {
            if (!row.isEmpty() && placeholders(row) != places)
                wrong << QStringLiteral("placeholders: ") + where + QStringLiteral(" -> ") + row;
        }
    }
    QVERIFY2(keys > 60, "lupdate found too few keys to be reading the sources");
    QVERIFY2(formTexts > 50, "lupdate found too few Japanese texts to be reading the forms");
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// The compiled-in device catalogue's texts: bit texts and rule messages.
void TestTranslations::catalogueTextsInEnglish()
{
    QFile file(QStringLiteral(":/device.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QStringList missing;
    int texts = 0;
    QVector<QDomElement> elements{document.documentElement()};
    while (!elements.isEmpty()) {
        const QDomElement element = elements.takeLast();
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            elements.append(child);
        const QDomNamedNodeMap attributes = element.attributes();
        for (int a = 0; a < attributes.size(); ++a) {
            const QString text = attributes.item(a).nodeValue();
            if (!text.contains(japanese))
                continue;
            ++texts;
            const QString en = englishCatalogue.translate("DeviceCatalogue", text.toUtf8().constData());
            if (en.isEmpty() || en.contains(japanese))
                missing << text;
        }
    }
    QVERIFY2(texts > 1000, qPrintable(QString::number(texts)));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestTranslations::lookupIsByContextAndKey_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");

    QTest::newRow("shared words") << "Messages"
                                  << "tr_msg_completed"
                                  << "完了しました。";
    QTest::newRow("a key of another context") << "ComThread"
                                              << "tr_msg_completed"
                                              << "tr_msg_completed";
    QTest::newRow("no such key") << "MainWindow"
                                 << "tr_no_such_key"
                                 << "tr_no_such_key";
    QTest::newRow("a form text") << "MainWindow"
                                 << "照合"
                                 << "照合";
    QTest::newRow("a command-line text") << "CliOptions"
                                         << "no command given"
                                         << "コマンドが指定されていません";
}

void TestTranslations::lookupIsByContextAndKey()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, text);
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), text);
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
