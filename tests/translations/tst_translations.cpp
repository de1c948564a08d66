#include "resources.h"

#include <QDomDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// Every message key the sources hand to the lookup, found by lupdate, has a
// Japanese row in the compiled catalogue under the context it is asked in;
// otherwise the user would see the raw key.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKeyHasItsWords();
    void lookupIsByContextAndKey();

private:
    QTranslator translator;
};

void TestTranslations::initTestCase()
{
    QVERIFY(installKiploTranslation(&translator));
}

void TestTranslations::everyKeyHasItsWords()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString found = dir.filePath(QStringLiteral("found.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(KIPLO_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral(KIPLO_SOURCES), QStringLiteral("-ts"), found});
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);

    QFile file(found);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QStringList missing;
    int keys = 0;
    const QDomNodeList contexts = document.elementsByTagName(QStringLiteral("context"));
    for (int c = 0; c < contexts.size(); ++c) {
        const QDomElement context = contexts.at(c).toElement();
        const QString name = context.firstChildElement(QStringLiteral("name")).text();
        for (QDomElement message = context.firstChildElement(QStringLiteral("message")); !message.isNull();
             message = message.nextSiblingElement(QStringLiteral("message"))) {
            const QString key = message.firstChildElement(QStringLiteral("source")).text();
            if (!key.startsWith(QLatin1String("tr_")))
                continue;
            ++keys;
            const QByteArray k = key.toUtf8();
            if (QCoreApplication::translate(name.toUtf8().constData(), k.constData()) == key)
                missing << name + QLatin1Char('/') + key;
        }
    }
    QVERIFY2(keys > 40, "lupdate found too few keys to be reading the sources");
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void TestTranslations::lookupIsByContextAndKey()
{
    QCOMPARE(QCoreApplication::translate("Messages", "tr_msg_completed"), QStringLiteral("完了しました。"));
    QCOMPARE(QCoreApplication::translate("ComThread", "tr_msg_completed"),
             QStringLiteral("tr_msg_completed"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "tr_no_such_key"), QStringLiteral("tr_no_such_key"));
    QCOMPARE(QCoreApplication::translate("Messages", "tr_write_bytes").arg(1024),
             QStringLiteral("Flash1024バイトを書き込みます。"));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
