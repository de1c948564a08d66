// SPDX-License-Identifier: GPL-3.0-or-later
// The window's programming operations over the session: the file fields,
// writing with verification, reading memories into files, the fuse panel,
// and where the session's lines go.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "console.h"
#include "fusepanel.h"
#include "lockpanel.h"
#include "memorydock.h"
#include "messagekind.h"
#include "messages.h"
#include "programmingsession.h"

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>

// ---------------------------------------------------------------------------
// The session's lines

void MainWindow::line(Kind kind, const QString &text)
{
    switch (kind) {
    case Kind::Detail:
        ui->statusBar->showMessage(text);
        break;
    case Kind::Step:
    case Kind::Result:
        console->print(AppMessage, text, true);
        break;
    case Kind::Error:
        console->print(Error, text, true);
        break;
    }
}

void MainWindow::progress(int done, int total)
{
    progressBar->setRange(0, total);
    progressBar->setValue(done);
    progressBar->show();
    ui->statusBar->showMessage(QStringLiteral("%1/%2").arg(done).arg(total));
}

// ---------------------------------------------------------------------------
// Files

void MainWindow::on_btnSelectFlashWrite_clicked()
{
    selectFile(ui->edtFlashWrite);
}

void MainWindow::on_btnSelectEEPWrite_clicked()
{
    selectFile(ui->edtEEPWrite);
}

void MainWindow::on_btnSelectFlashRead_clicked()
{
    selectFile(ui->edtFlashRead);
}

void MainWindow::on_btnSelectEEPRead_clicked()
{
    selectFile(ui->edtEEPRead);
}

void MainWindow::selectFile(QLineEdit *edit)
{
    QFileDialog dialog(this, tr("tr_selectfile"), edit->text(), QString());
    dialog.setNameFilters({QStringLiteral("*.bin *.hex"), tr("tr_allfiles")});
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().first());
}

QString MainWindow::droppedImagePath(const QMimeData *mime)
{
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedImagePath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedImagePath(event->mimeData());
    if (path.isEmpty())
        return;
    if (path.endsWith(QLatin1String(".eep"), Qt::CaseInsensitive)) {
        ui->edtEEPWrite->setText(path);
        ui->chkEEPWrite->setChecked(true);
    } else {
        ui->edtFlashWrite->setText(path);
    }
    event->acceptProposedAction();
}

// ---------------------------------------------------------------------------
// Write and read

void MainWindow::on_btnWrite_clicked()
{
    // The EEPROM box checked without an EEPROM file: the flash file's own
    // EEPROM image (an ELF file's) is written, and there must be one.
    const bool eeprom = ui->chkEEPWrite->isChecked();
    session->write(
        ui->edtFlashWrite->text(), eeprom ? ui->edtEEPWrite->text() : QString(), ui->chkVerify->isChecked(),
        eeprom ? ProgrammingSession::FileEeprom::Required : ProgrammingSession::FileEeprom::LeftOut);
}

void MainWindow::on_btnFlashRead_clicked()
{
    session->read(true, ui->edtFlashRead->text());
}

void MainWindow::on_btnEEPRead_clicked()
{
    session->read(false, ui->edtEEPRead->text());
}

// ---------------------------------------------------------------------------
// Lock bits, Chip Erase and the memory view

void MainWindow::addTools()
{
    connect(lockPanel->readButton(), &QPushButton::clicked, this, &MainWindow::readLockBits);
    connect(lockPanel->writeButton(), &QPushButton::clicked, this, &MainWindow::writeLockBits);
    eraseAction = new QAction(tr("チップ消去"), this);
    eraseAction->setObjectName(QStringLiteral("actionErase"));
    connect(eraseAction, &QAction::triggered, this, &MainWindow::eraseChip);
    ui->menu_S->insertAction(ui->actionExit, eraseAction);
    auto *memoryDock = new MemoryDock(session, this);
    addDockWidget(Qt::RightDockWidgetArea, memoryDock);
    memoryDock->hide();
    ui->menu_S->insertAction(ui->actionExit, memoryDock->toggleViewAction());
    ui->menu_S->insertSeparator(ui->actionExit);
}

void MainWindow::eraseChip()
{
    if (QMessageBox::question(this, QString(),
                              tr("チップを消去します。フラッシュの内容は失われます("
                                 "EEPROMもEESAVEで保持していなければ)。よろしいですか？")) !=
        QMessageBox::Yes)
        return;
    session->erase();
}

void MainWindow::readLockBits()
{
    unsigned char value = 0xFF;
    if (session->readLockBits(&value))
        lockPanel->setByte(value);
}

void MainWindow::writeLockBits()
{
    session->writeLockBits(lockPanel->byte(), [this](const QString &message) {
        return QMessageBox::warning(this, QString(), message, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    });
}

// ---------------------------------------------------------------------------
// Fuse panel

void MainWindow::on_btnReadFuse_clicked()
{
    // Groups the chip lacks keep their boxes.
    QByteArray fuses = fusePanel->bytes();
    if (session->readFuses(&fuses))
        fusePanel->setBytes(fuses);
}

void MainWindow::on_btnWriteFuse_clicked()
{
    session->writeFuses(
        fusePanel->bytes(), [this](ProgrammingSession::FuseVerdict verdict, const QString &message) {
            if (verdict == ProgrammingSession::FuseVerdict::Refuse) {
                QMessageBox::critical(this, QString(), message);
                return false;
            }
            return QMessageBox::warning(this, QString(), message, QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes;
        });
}
