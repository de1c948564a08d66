// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"
#include "consoleinput.h"
#include "messagekind.h"
#include "textsink.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

namespace {

// Stands in for the communication thread: accepts or refuses, and on refusal
// records the reason it was given.
class FakeSink : public TextSink
{
public:
    bool sendText(const QByteArray &bytes) override
    {
        if (!accepting) {
            errorText = refusalText;
            return false;
        }
        sent.append(bytes);
        return true;
    }
    QString lastErrorText() const override { return errorText; }

    bool accepting = true;
    QString refusalText;
    QString errorText;
    QList<QByteArray> sent;
};

QStringList linesOf(const Console &console, int kind)
{
    QStringList lines;
    for (const ConsoleEntry &entry : console.storedLines()) {
        if (entry.kind == kind)
            lines << entry.text;
    }
    return lines;
}

} // namespace

class TestConsoleInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendsWithTheNewlineCode_data();
    void sendsWithTheNewlineCode();
    void refusalShowsItsOwnText_data();
    void refusalShowsItsOwnText();
    void echoFollowsTheSentEchoBox();
    void checkBoxesFilterTheirKind();
    void clearEmptiesTheConsole();

private:
    Console *console = nullptr;
    QLineEdit *edit = nullptr;
    FakeSink *sink = nullptr;
    ConsoleInput *input = nullptr;
    QCheckBox *boxes[5] = {};
};

void TestConsoleInput::init()
{
    console = new Console;
    edit = new QLineEdit;
    sink = new FakeSink;
    input = new ConsoleInput(console, edit, sink);
    for (int kind = SentEcho; kind <= Error; ++kind) {
        boxes[kind] = new QCheckBox;
        boxes[kind]->setChecked(true);
        input->addKindBox(kind, boxes[kind]);
    }
}

void TestConsoleInput::cleanup()
{
    delete input;
    for (QCheckBox *&box : boxes) {
        delete box;
        box = nullptr;
    }
    delete sink;
    delete edit;
    delete console;
}

void TestConsoleInput::sendsWithTheNewlineCode_data()
{
    QTest::addColumn<QString>("newline");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("lf") << "\n"
                        << "ATZ" << QByteArray("ATZ\n");
    QTest::newRow("crlf") << "\r\n"
                          << "ATZ" << QByteArray("ATZ\r\n");
    QTest::newRow("none") << ""
                          << "ATZ" << QByteArray("ATZ");
    QTest::newRow("empty line sends the code alone") << "\r"
                                                     << "" << QByteArray("\r");
    QTest::newRow("utf-8") << "\n"
                           << "温度" << QByteArray("\xe6\xb8\xa9\xe5\xba\xa6\n");
}

void TestConsoleInput::sendsWithTheNewlineCode()
{
    QFETCH(QString, newline);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    input->setNewlineCode(newline);
    QCOMPARE(input->newlineCode(), newline);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(sink->sent, QList<QByteArray>{bytes});
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(linesOf(*console, SentEcho), QStringList{text});
    QVERIFY(linesOf(*console, Error).isEmpty());

    // The echo continues the line, as typing does on a terminal.
    edit->setText("more");
    input->onSendMessage();
    QCOMPARE(linesOf(*console, SentEcho), QStringList{text + "more"});
}

void TestConsoleInput::refusalShowsItsOwnText_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("shown");

    QTest::newRow("refusal text replaces a stale one") << "queue full"
                                                       << "queue full";
    QTest::newRow("empty refusal still says something") << ""
                                                        << "tr_err_sendrefused";
}

void TestConsoleInput::refusalShowsItsOwnText()
{
    QFETCH(QString, refusal);
    QFETCH(QString, shown);

    sink->errorText = "stale error of an earlier operation";
    sink->accepting = false;
    sink->refusalText = refusal;
    edit->setText("hello");
    input->onSendMessage();

    QCOMPARE(linesOf(*console, Error), QStringList{shown});
    QCOMPARE(linesOf(*console, SentEcho), QStringList{"hello"});
    QVERIFY(edit->text().isEmpty());
}

void TestConsoleInput::echoFollowsTheSentEchoBox()
{
    boxes[SentEcho]->setChecked(false);
    edit->setText("quiet");
    input->onSendMessage();
    QCOMPARE(sink->sent, QList<QByteArray>{"quiet\n"});
    QVERIFY(console->storedLines().isEmpty());

    // A suppressed echo does not come back.
    boxes[SentEcho]->setChecked(true);
    QVERIFY(console->toPlainText().isEmpty());
    edit->setText("loud");
    input->onSendMessage();
    QCOMPARE(linesOf(*console, SentEcho), QStringList{"loud"});
}

void TestConsoleInput::checkBoxesFilterTheirKind()
{
    console->print(Received, "rx", false);
    console->print(AppMessage, "app", true);
    console->print(Error, "err", true);
    boxes[Error]->setChecked(false);
    QVERIFY(!console->isKindVisible(Error));
    QCOMPARE(console->toPlainText(), QString("rx\napp"));
    boxes[Received]->setChecked(false);
    QCOMPARE(console->toPlainText(), QString("app"));
    boxes[Error]->setChecked(true);
    QCOMPARE(console->toPlainText(), QString("app\nerr"));

    // Only the registered boxes filter.
    QCheckBox stranger;
    connect(&stranger, &QCheckBox::stateChanged, input, &ConsoleInput::onShowMessageChanged);
    stranger.setChecked(true);
    stranger.setChecked(false);
    for (int kind = SentEcho; kind <= Error; ++kind)
        QCOMPARE(console->isKindVisible(kind), kind != Received);
}

void TestConsoleInput::clearEmptiesTheConsole()
{
    console->print(Error, "err", true);
    input->onClearConsole();
    QVERIFY(console->storedLines().isEmpty());
    QVERIFY(console->toPlainText().isEmpty());
}

QTEST_MAIN(TestConsoleInput)
#include "tst_consoleinput.moc"
