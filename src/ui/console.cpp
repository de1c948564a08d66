// SPDX-License-Identifier: GPL-3.0-or-later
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
    displayTimer.setSingleShot(true);
    displayTimer.setInterval(displayInterval);
    connect(&displayTimer, &QTimer::timeout, this, &Console::onDisplayTimeout);
    // The document is laid out again after an edit, a resize or the first
    // show, and only then has its full height: the end is kept in view as
    // the range grows. A value the user picks decides whether to follow.
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (followEnd)
            verticalScrollBar()->setValue(maximum);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!editing)
            followEnd = value >= verticalScrollBar()->maximum();
    });
}

void Console::print(int kind, const QString &text, bool newLine)
{
    if (!isValidKind(kind))
        return;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (int i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const bool continues = i == 0 && !newLine && kindVisible[kind] && !entries.isEmpty() &&
                               entries.last().kind == kind && entries.last().text.size() < maxLineLength;
        if (continues) {
            entries.last().text += piece;
        } else {
            entries.append({piece, kind});
            if (entries.size() > maxEntries) {
                if (kindVisible[entries.first().kind]) {
                    ++droppedShown;
                    displayStale = true;
                }
                entries.removeFirst();
            }
        }
    }
    if (kindVisible[kind])
        displayStale = true;
    if (newLine || !displayTimer.isActive()) {
        flushDisplay();
        displayTimer.start();
    }
}

void Console::setKindVisible(int kind, bool visible)
{
    if (!isValidKind(kind) || kindVisible[kind] == visible)
        return;
    kindVisible[kind] = visible;
    rebuildDisplay();
}

bool Console::isKindVisible(int kind) const
{
    return isValidKind(kind) && kindVisible[kind];
}

void Console::clearMessages()
{
    entries.clear();
    rebuildDisplay();
}

void Console::flushDisplay()
{
    if (!displayStale)
        return;
    const int kept = displayedCount - droppedShown;
    // A paragraph count other than ours means the user edited the display.
    if (kept <= 0 || document()->blockCount() != displayedCount) {
        rebuildDisplay();
        return;
    }
    const int position = beginEdit();
    const QList<const ConsoleEntry *> shown = shownEntries();
    QTextCursor cursor(document());
    // Removal at the start and insertion at the end as one edit would make
    // the whole document one change, to be laid out again.
    if (droppedShown > 0) {
        cursor.setPosition(document()->findBlockByNumber(droppedShown).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // Only the last paragraph can have grown: text is appended to the last
    // stored line alone.
    const ConsoleEntry *last = shown[kept - 1];
    cursor.insertText(last->text.mid(displayedLastLength), formatOf(last->kind));
    for (int i = kept; i < shown.size(); ++i)
        appendParagraph(cursor, shown[i]->text, shown[i]->kind);
    cursor.endEditBlock();
    displayedCount = shown.size();
    displayedLastLength = shown.last()->text.size();
    droppedShown = 0;
    displayStale = false;
    endEdit(position);
}

QList<const ConsoleEntry *> Console::shownEntries() const
{
    QList<const ConsoleEntry *> shown;
    for (const ConsoleEntry &entry : entries) {
        if (kindVisible[entry.kind])
            shown.append(&entry);
    }
    return shown;
}

void Console::rebuildDisplay()
{
    const int position = beginEdit();
    const QList<const ConsoleEntry *> shown = shownEntries();
    clear();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    displayedCount = 0;
    for (const ConsoleEntry *entry : shown)
        appendParagraph(cursor, entry->text, entry->kind);
    cursor.endEditBlock();
    displayedLastLength = shown.isEmpty() ? 0 : shown.last()->text.size();
    droppedShown = 0;
    displayStale = false;
    endEdit(position);
}

QTextCharFormat Console::formatOf(int kind) const
{
    QTextCharFormat format;
    format.setForeground(kindColors[kind]);
    return format;
}

// The first line goes into the one paragraph an empty display has.
void Console::appendParagraph(QTextCursor &cursor, const QString &text, int kind)
{
    const QTextCharFormat format = formatOf(kind);
    cursor.movePosition(QTextCursor::End);
    if (displayedCount == 0)
        cursor.setBlockCharFormat(format);
    else
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(text, format);
    cursor.block().setUserState(kind);
    ++displayedCount;
}

int Console::beginEdit()
{
    editing = true;
    return verticalScrollBar()->value();
}

// Clearing or dropping lines moves the value on its own; the user's place is
// put back, or the end shown.
void Console::endEdit(int position)
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(followEnd ? bar->maximum() : position);
    editing = false;
}

void Console::onDisplayTimeout()
{
    if (!displayStale)
        return;
    flushDisplay();
    displayTimer.start();
}
