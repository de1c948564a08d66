#pragma once

#include "consoleentry.h"

#include <QColor>
#include <QList>
#include <QTextEdit>

// The message area: every user-visible message goes through print(). It keeps
// the last maxEntries lines whatever is shown, so hiding a kind and showing it
// again loses nothing. Each paragraph on display carries its line's kind as
// the block's user state.
class Console : public QTextEdit
{
    Q_OBJECT

public:
    explicit Console(QWidget *parent = nullptr);

    // Splits text at "\n"; the first piece continues the last line when that
    // line is of the same kind, on display, shorter than maxLineLength and
    // newLine is false. Kinds outside 1 … 4 are ignored.
    void print(int kind, const QString &text, bool newLine);
    void setKindVisible(int kind, bool visible);
    bool isKindVisible(int kind) const;
    void clearMessages();
    QList<ConsoleEntry> storedLines() const { return entries; }

private:
    static bool isValidKind(int kind) { return kind >= 1 && kind <= 4; }
    bool displayIsEmpty() const;
    void appendParagraph(const QString &text, int kind);
    void appendToLastParagraph(const QString &text, int kind);
    void removeFirstParagraph();
    bool isScrolledToBottom() const;
    void scrollToBottom();

    QList<ConsoleEntry> entries;
    int maxEntries = 100;
    int maxLineLength = 1000;
    QColor kindColors[5];
    bool kindVisible[5];
};
