// SPDX-License-Identifier: GPL-3.0-or-later
// The window's console and pipe: the send line and its filters, what the
// running target sends, and the local pipe's one client.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "console.h"
#include "consoleinput.h"
#include "messagekind.h"
#include "pipeserver.h"
#include "programmingsession.h"

#include <QLocalSocket>
#include <QTextCodec>

QTextDecoder *MainWindow::utf8Decoder()
{
    return QTextCodec::codecForName("UTF-8")->makeDecoder();
}

void MainWindow::onSendMessage()
{
    consoleInput->onSendMessage();
}

void MainWindow::onShowMessageChanged(int state)
{
    consoleInput->showKindOf(sender(), state);
}

void MainWindow::on_btnClearConsole_clicked()
{
    consoleInput->onClearConsole();
}

void MainWindow::received(const QByteArray &bytes)
{
    QByteArray shown = bytes;
    // A piece that ends in a one-character newline code ends the line
    // without starting an empty one.
    if (!shown.isEmpty() && QString(QLatin1Char(shown.back())) == newlineCode)
        shown.chop(1);
    // Stateful, so that a character split between two pieces arrives whole.
    console->print(Received, receivedDecoder->toUnicode(shown), false);
    if (pipeClient && pipeClient->isOpen())
        pipeClient->write(shown);
}

void MainWindow::onPipeNewConnection()
{
    QLocalSocket *next = pipeServer->nextPendingConnection();
    if (!next)
        return;
    // One client at a time: the newest. A client that has gone is freed too.
    if (pipeClient) {
        pipeClient->close();
        pipeClient->deleteLater();
    }
    pipeClient = next;
    pipeDecoder.reset(utf8Decoder());
    connect(pipeClient, &QLocalSocket::readyRead, this, &MainWindow::onPipeReadyRead);
}

void MainWindow::onPipeReadyRead()
{
    const QByteArray bytes = pipeClient->readAll();
    if (ui->chkShowSended->isChecked()) {
        const int nul = bytes.indexOf('\0');
        console->print(SentEcho, pipeDecoder->toUnicode(nul < 0 ? bytes : bytes.left(nul)), false);
    }
    // Unframed bytes, as typed; no newline code added.
    if (!session->sendText(bytes))
        console->print(Error, tr("tr_err_sendfailed"), true);
}
