// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consoleentry.h"

#include <QColor>
#include <QList>
#include <QTextEdit>
#include <QTimer>

// The message area: every user-visible message goes through print(). It keeps
// the last maxEntries lines whatever is shown, so hiding a kind and showing it
// again loses nothing. The display holds one paragraph per stored line of a
// shown kind, in its kind's colour, with the kind as the block's user state.
//
// Laying out a paragraph costs in proportion to its length, so a target that
// talks without pause would have its growing line laid out again for every
// chunk. Complete lines (newLine true) and the first chunk after a quiet spell
// reach the display at once; further chunks within displayInterval are
// gathered and shown together.
class Console : public QTextEdit
{
    Q_OBJECT

public:
    explicit Console(QWidget *parent = nullptr);

    // Splits text at "\n"; the first piece continues the last stored line when
    // that line is of the same kind, shown, shorter than maxLineLength and
    // newLine is false. Kinds outside 1 … 4 are ignored.
    void print(int kind, const QString &text, bool newLine);
    void setKindVisible(int kind, bool visible);
    bool isKindVisible(int kind) const;
    void clearMessages();
    QList<ConsoleEntry> storedLines() const { return entries; }
    // Brings gathered text onto the display now.
    void flushDisplay();

    static constexpr int displayInterval = 50; // ms

private:
    static bool isValidKind(int kind) { return kind >= 1 && kind <= 4; }
    QList<const ConsoleEntry *> shownEntries() const;
    void rebuildDisplay();
    QTextCharFormat formatOf(int kind) const;
    void appendParagraph(QTextCursor &cursor, const QString &text, int kind);
    // Around a change of the display: the scroll position it had, and
    // restoring it (or the end, while following).
    int beginEdit();
    void endEdit(int position);
    void onDisplayTimeout();

    QList<ConsoleEntry> entries;
    int maxEntries = 100;
    int maxLineLength = 1000;
    QColor kindColors[5];
    bool kindVisible[5];

    // What the display shows since the last flush: the number of paragraphs,
    // the length of the last one, and how many of them were dropped since.
    int displayedCount = 0;
    int displayedLastLength = 0;
    int droppedShown = 0;
    bool displayStale = false;
    QTimer displayTimer;
    // The view shows the end and keeps it shown, until the user scrolls up.
    bool followEnd = true;
    bool editing = false;
};
