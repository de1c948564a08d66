// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"
#include "messagekind.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {

// Feeds a Console with prints and filter changes, then checks both the lines it stores and the
// document it displays. Data rows describe a sequence as Steps, run() plays it, storedLines()
// reduces the result to text and kind, and verifyDisplay() derives the expected paragraphs from
// those stored lines. The stored lines are thus the reference: tests compare them with literals
// first and the display with them afterwards. Because verifyDisplay() flushes gathered text, a
// test about delayed display has to read the document before calling it.
struct Print {
    int kind;
    QString text;
    // True always starts a new line; false lets the text continue the last stored line if the kind
    // matches, is shown and the line is not too long. Filter steps ignore it.
    bool newLine;
};

// One print per step; a step of kind 0 hides the kind named by its text, a
// step of kind -1 shows it again.
using Steps = QVector<Print>;

struct Line {
    QString text;
    int kind;
    bool operator==(const Line &other) const { return text == other.text && kind == other.kind; }
};
using Lines = QVector<Line>;

// QtTest finds this by argument-dependent lookup when a comparison fails. It frees the returned
// array with delete[], so the text must be allocated, as QTest::toString() does.
char *toString(const Line &line)
{
    return QTest::toString(QString("%1:'%2'").arg(line.kind).arg(line.text));
}

Lines storedLines(const Console &console)
{
    Lines lines;
    for (const ConsoleEntry &entry : console.storedLines())
        lines.append({entry.text, entry.kind});
    return lines;
}

// Error takes the default branch, as does any paragraph state that is not a known kind.
QColor colorOf(int kind)
{
    switch (kind) {
    case SentEcho:
        return QColor(128, 0, 0);
    case Received:
        return QColor(0, 192, 0);
    case AppMessage:
        return QColor(0, 0, 192);
    default:
        return QColor(255, 0, 0);
    }
}

// The display must hold one paragraph per stored line of a shown kind, in
// order, marked with the kind and drawn in its colour, once gathered text is
// flushed.
void verifyDisplay(Console &console)
{
    // Stored lines are up to date after each print, but streamed text may still be waiting for the
    // display.
    console.flushDisplay();
    Lines expected;
    for (const Line &line : storedLines(console)) {
        if (console.isKindVisible(line.kind))
            expected.append(line);
    }
    Lines shown;
    const QTextDocument *document = console.document();
    const QTextBlock first = document->firstBlock();
    // An empty QTextDocument still has one block, with no text and state -1. A printed empty line
    // also has no text but carries its kind as state, so only the state tells the two apart.
    const bool empty = document->blockCount() == 1 && first.text().isEmpty() && first.userState() == -1;
    for (QTextBlock block = first; block.isValid() && !empty; block = block.next()) {
        shown.append({block.text(), block.userState()});
        // Continued text may be held in several fragments, so each one is checked. An empty
        // paragraph has none, and only its state is compared.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().foreground().color(), colorOf(block.userState()));
    }
    // A failed check returns from this helper only; QtTest records the failure while the calling
    // test goes on.
    QCOMPARE(shown, expected);
}

void run(Console &console, const Steps &steps)
{
    for (const Print &step : steps) {
        // Real kinds are positive, which leaves 0 and -1 free as markers. The comparison with 0
        // then yields the visibility: false for 0, true for -1.
        if (step.kind <= 0)
            console.setKindVisible(step.text.toInt(), step.kind < 0);
        else
            console.print(step.kind, step.text, step.newLine);
    }
}

// The kind travels as text because the kind field holds the marker; run() converts it back.
Print hide(int kind)
{
    return {0, QString::number(kind), false};
}

Print show(int kind)
{
    return {-1, QString::number(kind), false};
}

} // namespace

// addColumn() and QFETCH pass values through QVariant, which needs these declarations. The macro
// must stand at global scope, hence after the namespace.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Lines)

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void continuation_data();
    void continuation();
    void dropsTheOldestLine_data();
    void dropsTheOldestLine();
    void clearing();
    void rebuildAfterFilterChange();
    void continuedTextGoesToTheEnd();
    void gathersStreamedText();
    void flushAfterDrops_data();
    void flushAfterDrops();
    void followsTheEnd_data();
    void followsTheEnd();
};

void TestConsole::continuation_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Lines>("lines");

    const QString long1500(1500, 'x');
    const QString long999(999, 'y');
    QTest::newRow("received pieces join")
        << Steps{{Received, "abc", false}, {Received, "def", false}} << Lines{{"abcdef", Received}};
    // The line feed ends "abc" and "def" opens the next line, with no empty line left between
    // them.
    QTest::newRow("line feed ends the line") << Steps{{Received, "abc\n", false}, {Received, "def", false}}
                                             << Lines{{"abc", Received}, {"def", Received}};
    // Text is split at each line feed, the last one included: "a\n\nb\n" gives "a", "", "b" and
    // "".
    QTest::newRow("empty pieces kept")
        << Steps{{AppMessage, "a\n\nb\n", true}}
        << Lines{{"a", AppMessage}, {"", AppMessage}, {"b", AppMessage}, {"", AppMessage}};
    QTest::newRow("two errors two lines")
        << Steps{{Error, "e1", true}, {Error, "e2", true}} << Lines{{"e1", Error}, {"e2", Error}};
    QTest::newRow("newLine true starts a line")
        << Steps{{Received, "a", false}, {Received, "b", true}} << Lines{{"a", Received}, {"b", Received}};
    QTest::newRow("another kind starts a line")
        << Steps{{SentEcho, "ls", false}, {Received, "out", false}, {SentEcho, "cd", false}}
        << Lines{{"ls", SentEcho}, {"out", Received}, {"cd", SentEcho}};
    // A long piece is stored whole, not cut, but nothing is added to it afterwards.
    QTest::newRow("1500 characters end continuation")
        << Steps{{Received, long1500, false}, {Received, "next", false}}
        << Lines{{long1500, Received}, {"next", Received}};
    // The length is tested before appending: 999 characters still accept "ab", and the resulting
    // 1001 no longer accept "c".
    QTest::newRow("a line grows past the limit by one piece")
        << Steps{{Received, long999, false}, {Received, "ab", false}, {Received, "c", false}}
        << Lines{{long999 + "ab", Received}, {"c", Received}};
    // "b" joins "a", while "c" starts a line of its own, which "d" can then continue.
    QTest::newRow("only the first piece continues")
        << Steps{{Received, "a", false}, {Received, "b\nc", false}, {Received, "d", false}}
        << Lines{{"ab", Received}, {"cd", Received}};
    // While its kind is hidden, each print is stored as a separate line. Once it is shown again,
    // "c" continues the last of them, giving "bc".
    QTest::newRow("hidden received stored apart") << Steps{hide(Received),
                                                           {Received, "a", false},
                                                           {Received, "b", false},
                                                           show(Received),
                                                           {Received, "c", false}}
                                                  << Lines{{"a", Received}, {"bc", Received}};
    // A hidden line still separates its neighbours: "a" and "b" become adjacent paragraphs in the
    // display but are not joined.
    QTest::newRow("hidden error between received chunks")
        << Steps{hide(Error), {Received, "a", false}, {Error, "boom", true}, {Received, "b", false}}
        << Lines{{"a", Received}, {"boom", Error}, {"b", Received}};
    QTest::newRow("shown error between received chunks")
        << Steps{{Received, "a", false}, {Error, "boom", true}, {Received, "b", false}}
        << Lines{{"a", Received}, {"boom", Error}, {"b", Received}};
    // The second line must not reuse the first paragraph just because the document looks empty.
    QTest::newRow("empty text as the first line") << Steps{{AppMessage, "", true}, {AppMessage, "x", true}}
                                                  << Lines{{"", AppMessage}, {"x", AppMessage}};
    QTest::newRow("kind outside the table ignored")
        << Steps{{5, "x", true}, {Received, "a", false}} << Lines{{"a", Received}};
}

void TestConsole::continuation()
{
    QFETCH(Steps, steps);
    QFETCH(Lines, lines);

    Console console;
    run(console, steps);
    QCOMPARE(storedLines(console), lines);
    verifyDisplay(console);
}

void TestConsole::dropsTheOldestLine_data()
{
    QTest::addColumn<int>("hiddenKind");
    QTest::addColumn<int>("shownParagraphs");

    // A hidden kind of 0 means that nothing is hidden.
    QTest::newRow("all shown") << 0 << 100;
    // The dropped line has no paragraph here, so dropping it must not take away the paragraph of
    // "r1".
    QTest::newRow("oldest hidden") << int(AppMessage) << 100;
    // Only "oldest" is displayed, and its paragraph has to go when the line is dropped.
    QTest::newRow("the rest hidden") << int(Received) << 0;
}

void TestConsole::dropsTheOldestLine()
{
    QFETCH(int, hiddenKind);
    QFETCH(int, shownParagraphs);

    Console console;
    console.print(AppMessage, "oldest", true);
    if (hiddenKind)
        console.setKindVisible(hiddenKind, false);
    // With "oldest" this makes 101 lines, one more than the console keeps, so "r1" becomes the
    // first.
    for (int i = 1; i <= 100; ++i)
        console.print(Received, QString("r%1").arg(i), true);

    const Lines lines = storedLines(console);
    QCOMPARE(lines.size(), 100);
    QCOMPARE(lines.first(), (Line{"r1", Received}));
    QCOMPARE(lines.last(), (Line{"r100", Received}));
    verifyDisplay(console);
    // blockCount() is 1 even for an empty document, so emptiness is tested by the text.
    QCOMPARE(console.document()->toPlainText().isEmpty() ? 0 : console.document()->blockCount(),
             shownParagraphs);

    // A line after the drop starts its own paragraph.
    console.print(Error, "after", true);
    verifyDisplay(console);
    // In the row that hides nothing this shows a kind already visible, which must leave the
    // display correct too.
    console.setKindVisible(hiddenKind ? hiddenKind : Error, true);
    verifyDisplay(console);
}

void TestConsole::clearing()
{
    Console console;
    console.print(Received, "abc", false);
    console.print(Error, "e", true);
    console.clearMessages();
    QVERIFY(storedLines(console).isEmpty());
    QVERIFY(console.toPlainText().isEmpty());
    // Hiding and showing a kind rebuilds the display from the stored lines, so text cleared only
    // from the document would come back here.
    console.setKindVisible(Received, false);
    console.setKindVisible(Received, true);
    QVERIFY(console.toPlainText().isEmpty());

    // Nothing is left to continue.
    console.print(Received, "def", false);
    QCOMPARE(storedLines(console), (Lines{{"def", Received}}));
    verifyDisplay(console);
}

void TestConsole::rebuildAfterFilterChange()
{
    Console console;
    console.print(AppMessage, "opened", true);
    console.print(Received, "hello ", false);
    console.print(SentEcho, "cmd", false);
    console.print(Received, "wor", false);
    console.print(Received, "ld\nnext", false);
    console.print(Error, "failed", true);
    const Lines all = storedLines(console);
    // "wor" and "ld" join, and the line feed splits off "next": opened, hello, cmd, world, next,
    // failed.
    QCOMPARE(all.size(), 6);

    // Text the user typed is not a stored line.
    QTextCursor cursor(console.document());
    cursor.insertText("typed");

    for (int kind : {Error, Received, SentEcho, AppMessage}) {
        console.setKindVisible(kind, false);
        QVERIFY(!console.isKindVisible(kind));
        verifyDisplay(console);
    }
    QVERIFY(console.toPlainText().isEmpty());
    // A different order than when hiding: each line must return to its stored place, not to the
    // end.
    for (int kind : {Received, Error, AppMessage, SentEcho}) {
        console.setKindVisible(kind, true);
        verifyDisplay(console);
    }
    QCOMPARE(storedLines(console), all);
    QCOMPARE(console.toPlainText(), QString("opened\nhello \ncmd\nworld\nnext\nfailed"));

    // After the rebuild the last paragraph is an Error line, so a received
    // chunk starts a new line.
    console.print(Received, "x", false);
    QCOMPARE(storedLines(console).last(), (Line{"x", Received}));
    verifyDisplay(console);
}

void TestConsole::continuedTextGoesToTheEnd()
{
    Console console;
    console.print(AppMessage, "first", true);
    console.print(Received, "ab", false);
    // The visible cursor is moved away from the end, as a click would do; continued text must not
    // be inserted there.
    QTextCursor cursor = console.textCursor();
    cursor.movePosition(QTextCursor::Start);
    console.setTextCursor(cursor);
    console.print(Received, "cd", false);
    QCOMPARE(storedLines(console), (Lines{{"first", AppMessage}, {"abcd", Received}}));
    verifyDisplay(console);
}

void TestConsole::gathersStreamedText()
{
    Console console;
    console.print(Received, "a", false);
    // The first chunk is displayed at once; those following it are gathered.
    QCOMPARE(console.toPlainText(), QString("a"));
    console.print(Received, "b", false);
    console.print(Received, "c\nd", false);
    // No events are processed between these prints, so a timer cannot flush in the meantime,
    // however slow the machine. The stored lines already hold the new text.
    QCOMPARE(console.toPlainText(), QString("a"));
    QCOMPARE(storedLines(console), (Lines{{"abc", Received}, {"d", Received}}));

    // A complete line brings everything gathered before it, in order.
    console.print(AppMessage, "done", true);
    QCOMPARE(console.toPlainText(), QString("abc\nd\ndone"));
    verifyDisplay(console);

    console.print(Received, "x", false);
    QCOMPARE(console.toPlainText(), QString("abc\nd\ndone"));
    // This wait runs the event loop, which lets the display catch up without an explicit flush.
    QTRY_COMPARE_WITH_TIMEOUT(console.toPlainText(), QString("abc\nd\ndone\nx"), 2000);

    // Paragraphs the user added or removed are replaced by the stored lines.
    QTextCursor cursor(console.document());
    // A cursor made from the document starts at its beginning, so this puts an extra paragraph in
    // front of the stored lines.
    cursor.insertBlock();
    cursor.insertText("typed");
    console.print(Received, "y", false);
    verifyDisplay(console);
}

void TestConsole::flushAfterDrops_data()
{
    QTest::addColumn<int>("shownBefore");
    QTest::addColumn<int>("gathered");

    QTest::newRow("a few dropped") << 100 << 10;
    // Only new50 to new149 remain, so even part of the gathered text is gone before it is ever
    // displayed.
    QTest::newRow("all displayed dropped") << 100 << 150;
    // The old lines, the hidden error and the tail stay below 100; the 80 gathered lines push the
    // store past it.
    QTest::newRow("display not yet full") << 30 << 80;
}

void TestConsole::flushAfterDrops()
{
    QFETCH(int, shownBefore);
    QFETCH(int, gathered);

    Console console;
    // The hidden line takes one of the 100 stored places but has no paragraph, so the number of
    // lines dropped and of paragraphs to remove can differ.
    console.setKindVisible(Error, false);
    QString before;
    for (int i = 0; i < shownBefore; ++i)
        before += QString("old%1\n").arg(i);
    console.print(Received, before, false);
    console.print(Error, "hidden", true);
    console.print(Received, "tail", false);
    verifyDisplay(console);

    // Gathered while the timer runs: the tail grows, then new lines follow.
    QString more = "+more";
    for (int i = 0; i < gathered; ++i)
        more += QString("\nnew%1").arg(i);
    console.print(Received, "x", false);
    console.print(Received, more, false);
    verifyDisplay(console);
    QCOMPARE(storedLines(console).size(), 100);
    QCOMPARE(storedLines(console).last().text, QString("new%1").arg(gathered - 1));
    // With 10 gathered lines, new0 to new9 fill positions 90 to 99 and the tail stands at 89. With
    // 150 it has been dropped and the index would be negative.
    if (gathered < 100)
        QCOMPARE(storedLines(console)[99 - gathered], (Line{"tailx+more", Received}));
}

// The console is a widget, so this test needs a full application object rather than the guiless
// one.
QTEST_MAIN(TestConsole)
#include "tst_console.moc"

void TestConsole::followsTheEnd_data()
{
    QTest::addColumn<bool>("printedBeforeShown");
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<bool>("newLine");

    QTest::newRow("at the end, lines") << false << false << true;
    QTest::newRow("at the end, streamed text") << false << false << false;
    QTest::newRow("printed before shown") << true << false << true;
    QTest::newRow("scrolled up, lines") << false << true << true;
    QTest::newRow("scrolled up, streamed text") << false << true << false;
}

// New output keeps the end in view, also what was printed before the console
// was first laid out (the window's start-up), unless the user has scrolled up
// to read what came before: then the view stays where it was put.
void TestConsole::followsTheEnd()
{
    QFETCH(bool, printedBeforeShown);
    QFETCH(bool, scrolledUp);
    QFETCH(bool, newLine);

    Console console;
    // Small enough that 40 lines do not fit, which gives the scroll bar a range.
    console.resize(300, 120);
    const auto printLines = [&console] {
        for (int i = 0; i < 40; ++i)
            console.print(AppMessage, QString("line %1").arg(i), true);
    };
    if (printedBeforeShown)
        printLines();
    console.show();
    // Qt's offscreen platform under Wine never exposes a window.
    if (!QTest::qWaitForWindowExposed(&console))
        QSKIP("this platform exposes no window");
    if (!printedBeforeShown)
        printLines();
    QScrollBar *bar = console.verticalScrollBar();
    // Without a range, value and maximum would both be 0 and the comparison below would prove
    // nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    if (scrolledUp)
        bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    // The total stays at 80 lines at most, even if each print adds a trailing empty one. Nothing
    // is dropped from the top, so an unchanged scroll value still shows the same text.
    for (int i = 0; i < 20; ++i)
        console.print(Received, QString("more %1\n").arg(i), newLine);
    console.flushDisplay();
    // At the end, the old value was the old maximum; a larger maximum proves that the view had to
    // move to stay there.
    QVERIFY(bar->maximum() > before);
    if (scrolledUp)
        QCOMPARE(bar->value(), before);
    else
        QCOMPARE(bar->value(), bar->maximum());

    // A filter change rebuilds the display: still where the user left it.
    console.setKindVisible(SentEcho, false);
    if (scrolledUp)
        QCOMPARE(bar->value(), before);
    else
        QCOMPARE(bar->value(), bar->maximum());
}
