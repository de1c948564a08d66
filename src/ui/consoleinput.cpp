// SPDX-License-Identifier: GPL-3.0-or-later
#include "consoleinput.h"

#include "console.h"
#include "messagekind.h"
#include "textsink.h"

#include <QCheckBox>
#include <QLineEdit>

ConsoleInput::ConsoleInput(Console *console, QLineEdit *edit, TextSink *sink, QObject *parent)
    : QObject(parent), console(console), edit(edit), sink(sink)
{
    connect(edit, &QLineEdit::returnPressed, this, &ConsoleInput::onSendMessage);
}

void ConsoleInput::setNewlineCode(const QString &code)
{
    newline = code;
}

QString ConsoleInput::newlineCode() const
{
    return newline;
}

void ConsoleInput::addKindBox(int kind, QCheckBox *box)
{
    kindBoxes.insert(box, kind);
    connect(box, &QCheckBox::stateChanged, this, &ConsoleInput::onShowMessageChanged);
}

void ConsoleInput::onSendMessage()
{
    const QString text = edit->text();
    if (!sink->sendText((text + newline).toUtf8())) {
        QString reason = sink->lastErrorText();
        if (reason.isEmpty())
            reason = tr("tr_err_sendrefused");
        console->print(Error, reason, true);
    }
    // The echo box drives the SentEcho filter, so the filter tells its state;
    // an echo it suppresses is not stored.
    if (console->isKindVisible(SentEcho))
        console->print(SentEcho, text, false);
    edit->clear();
}

void ConsoleInput::onShowMessageChanged(int state)
{
    showKindOf(sender(), state);
}

void ConsoleInput::showKindOf(const QObject *box, int state)
{
    const auto it = kindBoxes.constFind(box);
    if (it != kindBoxes.constEnd())
        console->setKindVisible(it.value(), state != 0);
}

void ConsoleInput::onClearConsole()
{
    console->clearMessages();
}
