// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class Console;
class QCheckBox;
class QLineEdit;
class TextSink;

// The controls around the console: the send line, the four check boxes that
// show or hide a kind, and the clear action. The main window owns one and
// hands it the widgets of its form.
class ConsoleInput : public QObject
{
    Q_OBJECT

public:
    // Return in edit sends its text to sink; neither may be null.
    ConsoleInput(Console *console, QLineEdit *edit, TextSink *sink, QObject *parent = nullptr);

    // Appended to every line sent; the setting "newlinecode".
    void setNewlineCode(const QString &code);
    QString newlineCode() const;
    // box shows or hides kind from now on.
    void addKindBox(int kind, QCheckBox *box);
    // Shows or hides the kind of a registered box; any other object does nothing.
    void showKindOf(const QObject *box, int state);

public slots:
    void onSendMessage();
    void onShowMessageChanged(int state);
    void onClearConsole();

private:
    Console *console;
    QLineEdit *edit;
    TextSink *sink;
    QString newline = QStringLiteral("\n");
    QHash<const QObject *, int> kindBoxes;
};
