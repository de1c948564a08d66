#include "console.h"
#include "messagekind.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

Console::Console(QWidget *parent) : QTextEdit(parent)
{
    kindColors[SentEcho] = QColor(128, 0, 0);
    kindColors[Received] = QColor(0, 192, 0);
    kindColors[AppMessage] = QColor(0, 0, 192);
    kindColors[Error] = QColor(255, 0, 0);
    for (bool &visible : kindVisible)
        visible = true;
    // An undo step per received chunk would grow without end, and undoing
    // would take lines off the display that the store still holds.
    setUndoRedoEnabled(false);
}

void Console::print(int kind, const QString &text, bool newLine)
{
    if (!isValidKind(kind))
        return;
    const bool shown = kindVisible[kind];
    const bool followBottom = shown && isScrolledToBottom();
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (int i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const bool continues = i == 0 && !newLine && document()->lastBlock().userState() == kind &&
                               !entries.isEmpty() && entries.last().kind == kind &&
                               entries.last().text.size() < maxLineLength;
        if (continues) {
            appendToLastParagraph(piece, kind);
            entries.last().text += piece;
            continue;
        }
        if (shown)
            appendParagraph(piece, kind);
        entries.append({piece, kind});
        if (entries.size() > maxEntries) {
            if (kindVisible[entries.first().kind])
                removeFirstParagraph();
            entries.removeFirst();
        }
    }
    if (followBottom)
        scrollToBottom();
}

void Console::setKindVisible(int kind, bool visible)
{
    if (!isValidKind(kind) || kindVisible[kind] == visible)
        return;
    kindVisible[kind] = visible;
    const bool followBottom = isScrolledToBottom();
    clear();
    for (const ConsoleEntry &entry : qAsConst(entries)) {
        if (kindVisible[entry.kind])
            appendParagraph(entry.text, entry.kind);
    }
    if (followBottom)
        scrollToBottom();
}

bool Console::isKindVisible(int kind) const
{
    return isValidKind(kind) && kindVisible[kind];
}

void Console::clearMessages()
{
    entries.clear();
    clear();
}

// An empty display still has one paragraph; it carries no mark until a line
// is written into it.
bool Console::displayIsEmpty() const
{
    const QTextBlock first = document()->firstBlock();
    return document()->blockCount() == 1 && first.length() == 1 && first.userState() == -1;
}

void Console::appendParagraph(const QString &text, int kind)
{
    QTextCharFormat format;
    format.setForeground(kindColors[kind]);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (displayIsEmpty())
        cursor.setBlockCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(text, format);
    cursor.block().setUserState(kind);
}

// Continued text goes to the end of the document, not to wherever the user
// left the cursor, so the display keeps matching the stored lines.
void Console::appendToLastParagraph(const QString &text, int kind)
{
    QTextCharFormat format;
    format.setForeground(kindColors[kind]);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
}

void Console::removeFirstParagraph()
{
    QTextCursor cursor(document());
    if (document()->blockCount() > 1) {
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.block().setUserState(-1);
    }
}

bool Console::isScrolledToBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void Console::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
