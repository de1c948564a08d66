// The window's programming operations: writing with the verification chain,
// reading memories into files, the file fields and the fuse panel.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "comthread.h"
#include "console.h"
#include "devicecatalogue.h"
#include "fusebytes.h"
#include "hexwriter.h"
#include "imageload.h"
#include "imagemessages.h"
#include "messagekind.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>

// ---------------------------------------------------------------------------
// Programming operations

QByteArray MainWindow::loadImage(const QString &path)
{
    const ImageLoad load = loadImageFile(path);
    const QString error = imageLoadError(load, path);
    if (!error.isEmpty()) {
        console->print(Error, error, true);
        return QByteArray();
    }
    return load.data;
}

bool MainWindow::imageFits(const QString &path, const QByteArray &image, int capacity)
{
    // Without a device's geometry the job refuses to start, with its own words.
    const QString error = capacity > 0 ? imageCapacityError(path, image.size(), capacity) : QString();
    if (error.isEmpty())
        return true;
    console->print(Error, error, true);
    return false;
}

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

void MainWindow::on_btnWrite_clicked()
{
    const bool withEeprom = ui->chkEEPWrite->isChecked();
    if (withEeprom && comThread->synchMode == SynchMode::Spi) {
        console->print(Error, tr("tr_err_notallowedeeponspi"), true);
        return;
    }
    // Read once: what is written is what the verification compares with,
    // whatever becomes of the files meanwhile.
    const QString flashPath = ui->edtFlashWrite->text();
    const QString eepromPath = ui->edtEEPWrite->text();
    const QByteArray flash = loadImage(flashPath);
    if (flash.isEmpty())
        return;
    QByteArray eeprom;
    if (withEeprom) {
        eeprom = loadImage(eepromPath);
        if (eeprom.isEmpty())
            return;
    }
    // Refused before anything is erased.
    if (!imageFits(flashPath, flash, currentDevice.flashSize()) ||
        (withEeprom && !imageFits(eepromPath, eeprom, currentDevice.eepromSize())))
        return;
    verifyMode = ui->chkVerify->isChecked();
    console->print(AppMessage, tr("tr_write_bytes").arg(flash.size()), true);
    if (!comThread->startWrite(this, flash, eeprom)) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    if (verifyMode)
        verification.begin(flash, flashPath, eeprom, eepromPath, true, currentDevice.flashPageSize);
    else
        verification.clear();
    jobStarted(ComThread::Write);
}

void MainWindow::on_btnFlashRead_clicked()
{
    startRead(true, ui->edtFlashRead->text());
}

void MainWindow::on_btnEEPRead_clicked()
{
    startRead(false, ui->edtEEPRead->text());
}

void MainWindow::startRead(bool flash, const QString &path)
{
    if (!flash && comThread->synchMode == SynchMode::Spi) {
        console->print(Error, tr("tr_err_notallowedeeponspi"), true);
        return;
    }
    // Only a look: the file is replaced once the whole memory is in hand, so
    // a read that fails or never starts leaves it as it was.
    if (!canReplaceFile(path)) {
        console->print(Error, tr("tr_err_fileopen") + path, true);
        return;
    }
    verifyMode = false;
    verification.clear();
    console->print(AppMessage,
                   tr(flash ? QT_TR_NOOP("tr_msg_startreadflash") : QT_TR_NOOP("tr_msg_startreadeep")), true);
    if (!(flash ? comThread->startReadFlash(this) : comThread->startReadEeprom(this))) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    readPath = path;
    jobStarted(flash ? ComThread::ReadFlash : ComThread::ReadEeprom);
}

void MainWindow::showProgress(int done, int total)
{
    progressBar->setRange(0, total);
    progressBar->setValue(done);
    progressBar->show();
    ui->statusBar->showMessage(QStringLiteral("%1/%2").arg(done).arg(total));
}

void MainWindow::writeFinished(int result, const QString &message)
{
    if (result < 0) {
        console->print(Error, message, true);
        transferEnded(false);
        return;
    }
    ui->statusBar->showMessage(tr("tr_msg_completed"));
    if (verifyMode)
        startNextVerification();
    else
        transferEnded(true);
}

void MainWindow::startNextVerification()
{
    const int kind = verification.nextIsFlash() ? ComThread::ReadFlash : ComThread::ReadEeprom;
    if (verification.startNext(comThread, this)) {
        jobStarted(kind);
        return;
    }
    console->print(Error, comThread->lastErrorText(), true);
    transferEnded(false);
}

void MainWindow::readFinished(int result, const QString &message, const QByteArray &data)
{
    if (result < 0) {
        console->print(Error, message, true);
        verification.clear();
        transferEnded(false);
        return;
    }
    if (verifyMode) {
        const VerificationChain::Outcome outcome = verification.finish(data);
        const bool matches = outcome.comparison.matches();
        console->print(matches ? AppMessage : Error, outcome.line, true);
        if (matches && !verification.isEmpty())
            startNextVerification();
        else
            transferEnded(matches);
        return;
    }
    // Intel HEX whatever the name; a save that fails is not a completed read.
    if (writeHexFile(QFile::encodeName(readPath).constData(),
                     reinterpret_cast<const unsigned char *>(data.constData()), data.size()) < 0)
        console->print(Error, tr("tr_err_fileopen") + readPath, true);
    else
        console->print(AppMessage, tr("tr_msg_completed"), true);
    transferEnded(false);
}

void MainWindow::transferEnded(bool writeCompleted)
{
    progressBar->hide();
    setControlsEnabled(true);
    // As a press of "ターゲット起動" would: the firmware's first words appear
    // on the console without another click.
    if (writeCompleted && settings.value(SettingsKey::execTargetAfterWriting).toBool()) {
        ui->btnExecTarget->setChecked(true);
        on_btnExecTarget_clicked();
    }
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
// Fuse panel

void MainWindow::showFuses(const unsigned char fuses[3])
{
    const DeviceCatalogue::FuseBits bits = fuseBitsOf(fuses);
    for (int i = 0; i < 24; ++i)
        fuseBoxes[i]->setChecked(bits[size_t(i)]);
}

void MainWindow::on_btnReadFuse_clicked()
{
    unsigned char fuses[3];
    if (!comThread->readFuses(fuses)) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    console->print(AppMessage, tr("tr_msg_fuseread"), true);
    showFuses(fuses);
}

void MainWindow::on_btnWriteFuse_clicked()
{
    DeviceCatalogue::FuseBits bits;
    for (int i = 0; i < 24; ++i)
        bits[size_t(i)] = fuseBoxes[i]->isChecked();
    unsigned char fuses[3];
    fuseBytesOf(bits, fuses);
    QString message;
    const int rule = catalogue->checkFuses(ui->cmbDevice->currentData().toString(), bits, &message);
    if (rule < 0) {
        QMessageBox::critical(this, QString(), message);
        return;
    }
    if (rule == 0 && QMessageBox::warning(this, QString(), message, QMessageBox::Yes | QMessageBox::No) !=
                         QMessageBox::Yes)
        return;
    if (!comThread->writeFuses(fuses)) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    // A chip need not take what it is sent (a bit it keeps, a chip locked
    // out): what counts is what it holds now.
    unsigned char readBack[3];
    if (!comThread->readFuses(readBack)) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    const QStringList differences = fuseReadBackErrors(fuses, readBack);
    for (const QString &line : differences)
        console->print(Error, line, true);
    if (differences.isEmpty())
        console->print(AppMessage, tr("tr_msg_fusewrite"), true);
}
