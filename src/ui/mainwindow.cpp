#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "comthread.h"
#include "comthreadsink.h"
#include "configdialog.h"
#include "configstore.h"
#include "console.h"
#include "consoleinput.h"
#include "devicecatalogue.h"
#include "functionbutton.h"
#include "messagekind.h"
#include "pipeserver.h"
#include "resources.h"
#include "serialport.h"
#include "startoptions.h"
#include "tsanannotations.h"
#include "versiondialog.h"
#include "windowstate.h"

#include <QCloseEvent>
#include <QDir>
#include <QLocalSocket>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>

namespace {

QTextDecoder *utf8Decoder()
{
    return QTextCodec::codecForName("UTF-8")->makeDecoder();
}

} // namespace

MainWindow::MainWindow(QWidget *parent, const QString &portOverride, const QString &pipeName)
    : QMainWindow(parent), ui(new Ui::MainWindow), portOverride(portOverride), receivedDecoder(utf8Decoder()),
      pipeDecoder(utf8Decoder())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("KIPLO"));
    progressBar = new QProgressBar(this);
    ui->statusBar->addPermanentWidget(progressBar);
    progressBar->hide();
    // A file dropped on a file field goes where its name says, as anywhere
    // else on the window.
    setAcceptDrops(true);
    for (QLineEdit *edit : {ui->edtFlashWrite, ui->edtEEPWrite, ui->edtFlashRead, ui->edtEEPRead})
        edit->setAcceptDrops(false);

    console = new Console(this);
    delete ui->loConsole->replaceWidget(ui->edtConsole, console);
    delete ui->edtConsole;
    ui->edtConsole = console;

    fillFusePanel();

    configDialog = new ConfigDialog(this);
    configDialog->setWindowTitle(QStringLiteral("KIPLO"));

    fillPinGrid();

    catalogue = new DeviceCatalogue;
    comThread = new ComThread;
    pipeServer = new PipeServer(this);
    pinReadTimer = new QTimer(this);
    sink = new ComThreadSink(comThread);
    consoleInput = new ConsoleInput(console, ui->edtSendMessage, sink, this);

    loadCatalogue();
    const QStringList devices = catalogue->deviceList();
    for (int i = 0; i + 1 < devices.size(); i += 2)
        ui->cmbDevice->addItem(devices.at(i), devices.at(i + 1));

    iniPath = ConfigStore::iniPath();
    QSettings file(iniPath, QSettings::IniFormat);
    WindowState state;
    state.load(file);
    restoreGuiState(state);
    QStringList settingsWarnings;
    configDialog->loadConfig(file, &settingsWarnings);
    for (const QString &warning : qAsConst(settingsWarnings))
        console->print(Error, warning, true);
    overriddenPort = configDialog->configData().value(SettingsKey::comPort).toString();

    applySettings();

    pipeServer->start(pipeName);

    connect(pinReadTimer, &QTimer::timeout, this, &MainWindow::onPinreadTimeout);
    pinReadTimer->start(settings.value(SettingsKey::pinReadInterval).toInt());

    for (int i = 0; i < 4; ++i)
        connect(pinButtons[i], &FunctionButton::pinStateChanged, this, &MainWindow::onPinStateChange);

    // The console's controls are wired through ConsoleInput: the send line
    // (Return) and the four filter boxes.
    consoleInput->addKindBox(Received, ui->chkShowReceived);
    consoleInput->addKindBox(SentEcho, ui->chkShowSended);
    consoleInput->addKindBox(AppMessage, ui->chkShowAppMessage);
    consoleInput->addKindBox(Error, ui->chkShowError);
    connect(pipeServer, &QLocalServer::newConnection, this, &MainWindow::onPipeNewConnection);

    if (settings.value(SettingsKey::connectOnBoot).toBool())
        on_btnTestConnection_clicked();
    // After the connection test, which labels the fuse boxes with the found device's texts.
    if (state.splitterH.isEmpty())
        fitFusePane();
}

MainWindow::~MainWindow()
{
    // The worker posts to this window: no job may outlive it.
    delete comThread;
    delete sink;
    delete catalogue;
    delete ui;
}

// ---------------------------------------------------------------------------
// Construction

void MainWindow::fillFusePanel()
{
    const char *captions[3] = {QT_TR_NOOP("tr_fuse_low"), QT_TR_NOOP("tr_fuse_high"),
                               QT_TR_NOOP("tr_fuse_extended")};
    for (int group = 0; group < 3; ++group) {
        ui->scrFusesLayout->addWidget(new QLabel(tr(captions[group])));
        for (int bit = 7; bit >= 0; --bit) {
            auto *box = new QCheckBox(QStringLiteral("bit%1").arg(bit));
            fuseBoxes[group * 8 + bit] = box;
            ui->scrFusesLayout->addWidget(box);
        }
    }
}

void MainWindow::fillPinGrid()
{
    ui->grdPins->addWidget(new QLabel(QStringLiteral("Link"), this), 0, 0, Qt::AlignHCenter);
    linkIndicator = new FunctionButton(PinFunction::LinkIndicator, this);
    linkIndicator->setFunction(PinFunction::LinkIndicator);
    ui->grdPins->addWidget(linkIndicator, 1, 0, Qt::AlignHCenter);
    const char *names[6] = {"B0", "B1", "B2", "B3", "DSR", "CTS"};
    for (int i = 0; i < 6; ++i) {
        pinLabels[i] = new QLabel(QString::fromLatin1(names[i]), this);
        ui->grdPins->addWidget(pinLabels[i], 0, i + 1, Qt::AlignHCenter);
        pinButtons[i] = new FunctionButton(i, this);
        ui->grdPins->addWidget(pinButtons[i], 1, i + 1, Qt::AlignHCenter);
    }
    pinButtons[4]->setFunction(PinFunction::Input);
    pinButtons[5]->setFunction(PinFunction::Input);
    ui->horizontalLayout_7->setAlignment(ui->grdPins, Qt::AlignHCenter);
}

void MainWindow::loadCatalogue()
{
    // A catalogue beside the program replaces the compiled-in one; one that
    // is there but broken is reported and not replaced, so the user sees why
    // the list is short.
    initKiploResources();
    const QString path = QDir(ConfigStore::programDirectory()).absoluteFilePath(QStringLiteral("device.xml"));
    QString message;
    int line = 0;
    if (catalogue->load(path, &message, &line))
        return;
    if (line < 0)
        catalogue->load(QStringLiteral(":/device.xml"));
    else
        console->print(Error, QStringLiteral("xml failed line %1:%2").arg(line).arg(message), true);
}

void MainWindow::restoreGuiState(const WindowState &state)
{
    resize(state.size);
    ui->splMainH->restoreState(state.splitterH);
    ui->splMainV->restoreState(state.splitterV);
    ui->edtFlashWrite->setText(state.flashWrite);
    ui->edtEEPWrite->setText(state.eepromWrite);
    ui->edtFlashRead->setText(state.flashRead);
    ui->edtEEPRead->setText(state.eepromRead);
    ui->chkEEPWrite->setChecked(state.eepromWriteChecked);
    ui->chkVerify->setChecked(state.verifyChecked);
    for (int i = 0; i < 24; ++i) {
        if (state.fuses[size_t(i)])
            fuseBoxes[i]->setChecked(true);
    }
    ui->chkShowReceived->setChecked(state.showReceived);
    console->setKindVisible(Received, state.showReceived);
    ui->chkShowSended->setChecked(state.showSended);
    console->setKindVisible(SentEcho, state.showSended);
    ui->chkShowAppMessage->setChecked(state.showAppMessage);
    console->setKindVisible(AppMessage, state.showAppMessage);
    ui->chkShowError->setChecked(state.showError);
    console->setKindVisible(Error, state.showError);
    ui->cmbDevice->setCurrentIndex(ui->cmbDevice->findData(state.deviceSignature.toString()));
}

void MainWindow::fitFusePane()
{
    // A first start: at the form's size the bit descriptions would be cut
    // off at the pane's right edge. Widen the window, as far as the screen
    // allows, and give the fuse pane what its boxes need, leaving the other
    // pane at least its minimum.
    QWidget *leftPane = ui->verticalLayoutWidget_2;
    const int fuses = ui->scrFuses->widget()->sizeHint().width() +
                      ui->scrFuses->verticalScrollBar()->sizeHint().width() + 2 * ui->scrFuses->frameWidth();
    const QMargins margins = ui->gridLayout_3->contentsMargins();
    const int frame = margins.left() + margins.right() + ui->splMainH->handleWidth();
    int width = qMax(this->width(), leftPane->sizeHint().width() + fuses + frame);
    if (screen())
        width = qMax(this->width(), qMin(width, screen()->availableGeometry().width()));
    resize(width, height());
    const int room = width - frame;
    const int fuseWidth = qMin(fuses, qMax(room - leftPane->minimumSizeHint().width(), 0));
    ui->splMainH->setSizes({room - fuseWidth, fuseWidth});
}

WindowState MainWindow::guiState() const
{
    WindowState state;
    state.size = size();
    state.splitterH = ui->splMainH->saveState();
    state.splitterV = ui->splMainV->saveState();
    state.flashWrite = ui->edtFlashWrite->text();
    state.eepromWrite = ui->edtEEPWrite->text();
    state.flashRead = ui->edtFlashRead->text();
    state.eepromRead = ui->edtEEPRead->text();
    state.eepromWriteChecked = ui->chkEEPWrite->isChecked();
    state.verifyChecked = ui->chkVerify->isChecked();
    state.showReceived = ui->chkShowReceived->isChecked();
    state.showSended = ui->chkShowSended->isChecked();
    state.showAppMessage = ui->chkShowAppMessage->isChecked();
    state.showError = ui->chkShowError->isChecked();
    for (int i = 0; i < 24; ++i)
        state.fuses[size_t(i)] = fuseBoxes[i]->isChecked();
    state.deviceSignature = ui->cmbDevice->currentData();
    return state;
}

// ---------------------------------------------------------------------------
// The window as a whole

void MainWindow::setControlsEnabled(bool enabled)
{
    ui->btnTestConnection->setEnabled(enabled);
    ui->btnWrite->setEnabled(enabled);
    ui->chkVerify->setEnabled(enabled);
    ui->btnFlashRead->setEnabled(enabled);
    ui->chkEEPWrite->setEnabled(enabled);
    ui->btnEEPRead->setEnabled(enabled);
    ui->btnReadFuse->setEnabled(enabled);
    ui->btnWriteFuse->setEnabled(enabled);
    // A job reads its page geometry from the selected device.
    ui->cmbDevice->setEnabled(enabled);
}

void MainWindow::jobStarted(int kind)
{
    runningJob = kind;
    setControlsEnabled(false);
}

bool MainWindow::transferRunning() const
{
    return runningJob == ComThread::Write || runningJob == ComThread::ReadFlash ||
           runningJob == ComThread::ReadEeprom;
}

bool MainWindow::refuseDuringTransfer()
{
    if (!transferRunning())
        return false;
    console->print(Error, tr("tr_err_jobrunning"), true);
    return true;
}

bool MainWindow::releasePort()
{
    if (refuseDuringTransfer())
        return false;
    if (comThread->isMonitorRunning())
        ui->btnExecTarget->setChecked(false);
    // Also waits out a job that has posted its end but not yet returned.
    comThread->stopMonitor();
    // Take the job's last events now, while the port is still open: the
    // target goes back into programming mode before the port closes.
    QCoreApplication::sendPostedEvents(this, ThreadEvent::eventType);
    return true;
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() != ThreadEvent::eventType)
        return QMainWindow::event(event);
    const auto *e = static_cast<ThreadEvent *>(event);
    tsanAcquire(event); // ComThread released it when posting
    if (e->finished)
        runningJob = 0;
    const bool transfer =
        e->kind == ComThread::Write || e->kind == ComThread::ReadFlash || e->kind == ComThread::ReadEeprom;
    if (e->kind == ComThread::Monitor) {
        handleMonitorEvent(e->result, e->message, e->finished, e->data[0].toByteArray());
    } else if (!e->finished) {
        if (transfer || e->kind == ComThread::ProgressKind)
            showProgress(e->done, e->total);
    } else if (e->kind == ComThread::Write) {
        writeFinished(e->result, e->message);
    } else if (transfer) {
        readFinished(e->result, e->message, e->data[0].toByteArray());
    } else {
        setControlsEnabled(true);
    }
    return true;
}

void MainWindow::handleMonitorEvent(int result, const QString &message, bool finished, const QByteArray &text)
{
    if (!finished) {
        QByteArray shown = text;
        // A piece that ends in a one-character newline code ends the line
        // without starting an empty one.
        if (!shown.isEmpty() && QString(QLatin1Char(shown.back())) == newlineCode)
            shown.chop(1);
        // Stateful, so that a character split between two pieces arrives whole.
        console->print(Received, receivedDecoder->toUnicode(shown), false);
        if (pipeClient && pipeClient->isOpen())
            pipeClient->write(shown);
        return;
    }
    if (result < 0) {
        // The line failed under the running target.
        console->print(Error, message, true);
        ui->btnExecTarget->setChecked(false);
    } else if (!comThread->resetTarget(false)) {
        console->print(Error, comThread->lastErrorText(), true);
    } else {
        comThread->programEnable();
    }
    setControlsEnabled(true);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!releasePort()) {
        event->ignore();
        return;
    }
    comThread->closePort();
    QSettings file(iniPath, QSettings::IniFormat);
    guiState().save(file);
    configDialog->saveConfig(file);
    event->accept();
}

void MainWindow::on_actionConfig_triggered()
{
    if (refuseDuringTransfer())
        return;
    if (configDialog->exec() != QDialog::Accepted || !releasePort())
        return;
    comThread->closePort();
    applySettings();
}

void MainWindow::on_actionExit_triggered()
{
    if (!releasePort())
        return;
    comThread->closePort();
    close();
}

// ---------------------------------------------------------------------------
// Connection and target control

void MainWindow::applySettings()
{
    // Through the thread, so that no reply or text of the old port is left
    // to be taken for the new one's.
    if (comThread->port->isOpen())
        comThread->closePort();
    settings = configDialog->configData();
    for (int i = 0; i < 6; ++i)
        pinLabels[i]->setText(settings.value(SettingsKey::pinName(i)).toString());
    int functions[4];
    int initial[4];
    int pushed[4];
    for (int p = 0; p < 4; ++p) {
        functions[p] = settings.value(SettingsKey::pinConf(p, 0)).toInt();
        initial[p] = settings.value(SettingsKey::pinConf(p, 1)).toInt();
        pushed[p] = settings.value(SettingsKey::pinConf(p, 2)).toInt();
    }
    for (int p = 0; p < 4; ++p) {
        pinButtons[p]->setFunction(functions[p]);
        pinButtons[p]->setStates(initial[p], pushed[p]);
    }
    pinReadTimer->setInterval(settings.value(SettingsKey::pinReadInterval).toInt());
    newlineCode = settings.value(SettingsKey::newlineCode).toString();
    consoleInput->setNewlineCode(newlineCode);

    QString port = settings.value(SettingsKey::comPort).toString();
    if (!portOverride.isEmpty()) {
        if (port == overriddenPort)
            port = portOverride;
        else
            portOverride.clear();
    }
    if (!comThread->openPort(port, settings.value(SettingsKey::baudRate).toInt(),
                             settings.value(SettingsKey::synchMode).toInt(),
                             settings.value(SettingsKey::spiDelay).toInt())) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    console->print(AppMessage, openingReport(), true);
    if (comThread->synchMode != SynchMode::Async)
        return;
    int levels[4];
    for (int p = 0; p < 4; ++p) {
        functions[p] = pinButtons[p]->function;
        levels[p] = pinButtons[p]->levelForBridge();
    }
    if (!comThread->setPinDirections(functions))
        console->print(Error, comThread->lastErrorText(), true);
    if (!comThread->setPinLevels(levels))
        console->print(Error, comThread->lastErrorText(), true);
}

QString MainWindow::openingReport() const
{
    const QString path = QString::fromLocal8Bit(comThread->port->name);
    if (comThread->synchMode == SynchMode::Async)
        return tr("tr_msg_comportopened") +
               QStringLiteral(" %1 %2bps").arg(path).arg(comThread->port->baudRate);
    return tr("tr_msg_comportopened") + QStringLiteral(" %1 SPI").arg(path);
}

void MainWindow::on_btnTestConnection_clicked()
{
    const int mode = settings.value(SettingsKey::synchMode).toInt();
    if (!comThread->purge()) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    if (mode == SynchMode::Async) {
        int version = 0;
        if (!comThread->readBridgeVersion(&version)) {
            console->print(Error, comThread->lastErrorText(), true);
            return;
        }
        console->print(AppMessage, QStringLiteral("Bridge version:%1").arg(version), true);
        comThread->resetTarget(false);
        // Revives the pin polling after it stopped itself on a failed read.
        pinReadTimer->stop();
        pinReadTimer->start(settings.value(SettingsKey::pinReadInterval).toInt());
    }
    if (!comThread->programEnable())
        console->print(Error, comThread->lastErrorText(), true);
    QString signature;
    if (!comThread->readSignature(&signature)) {
        console->print(Error, comThread->lastErrorText(), true);
        return;
    }
    console->print(AppMessage, tr("tr_msg_target_signature") + signature, true);
    ui->cmbDevice->setCurrentIndex(ui->cmbDevice->findData(signature));
    if (ui->cmbDevice->currentIndex() < 0)
        console->print(Error, tr("tr_err_target_unknown") + signature, true);
}

void MainWindow::on_btnExecTarget_clicked()
{
    // Starting would wait for the write or read to end, with the window frozen.
    if (refuseDuringTransfer()) {
        ui->btnExecTarget->setChecked(false);
        return;
    }
    if (comThread->synchMode != SynchMode::Async) {
        console->print(Error, tr("tr_err_modenotasync"), true);
        ui->btnExecTarget->setChecked(false);
        return;
    }
    if (!ui->btnExecTarget->isChecked()) {
        // The job ends at its next pass; its last events follow.
        comThread->stopMonitor();
        return;
    }
    receivedDecoder.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());
    if (comThread->startMonitor(this)) {
        jobStarted(ComThread::Monitor);
        return;
    }
    console->print(Error, comThread->lastErrorText(), true);
    ui->btnExecTarget->setChecked(false);
}

void MainWindow::on_btnResetTarget_clicked()
{
    // A reset in the middle of a write would spoil it.
    if (refuseDuringTransfer())
        return;
    if (!comThread->resetTarget(ui->btnExecTarget->isChecked()))
        console->print(Error, comThread->lastErrorText(), true);
}

// ---------------------------------------------------------------------------
// Device selection

void MainWindow::on_cmbDevice_currentIndexChanged(int index)
{
    const QString signature = ui->cmbDevice->itemData(index).toString();
    if (catalogue->findBySignature(signature, &currentDevice)) {
        ui->txtDevice->setText(tr("FlashROM:%1bytes * %2pages EEPROM:%3bytes")
                                   .arg(currentDevice.flashPageSize)
                                   .arg(currentDevice.flashPageCount)
                                   .arg(currentDevice.eepromSize()));
    }
    for (int i = 0; i < 24; ++i)
        fuseBoxes[i]->setText(tr("%1: ").arg(i % 8) + currentDevice.fuseBitText[size_t(i)]);
    comThread->setDevice(&currentDevice);
}

// ---------------------------------------------------------------------------
// Pins

void MainWindow::onPinreadTimeout()
{
    // The port belongs to a write or read while it runs; the running target
    // shares it.
    if (transferRunning())
        return;
    int levels[6];
    if (!comThread->readPins(levels)) {
        console->print(Error, comThread->lastErrorText(), true);
        linkIndicator->setState(PinState::Low);
        pinReadTimer->stop();
        return;
    }
    linkIndicator->setState(PinState::High);
    for (int i = 0; i < 6; ++i) {
        if (pinButtons[i]->function == PinFunction::Input)
            pinButtons[i]->setState(levels[i]);
    }
}

void MainWindow::onPinStateChange(int pinnumber, int)
{
    // The transfer jobs send pages without the port lock: no command of ours
    // may come between. The button then keeps showing the pin as it is.
    if (refuseDuringTransfer()) {
        pinButtons[pinnumber]->refuseChange();
        return;
    }
    int levels[4];
    for (int p = 0; p < 4; ++p)
        levels[p] = pinButtons[p]->levelForBridge();
    if (!comThread->setPinLevels(levels))
        console->print(Error, comThread->lastErrorText(), true);
}

// ---------------------------------------------------------------------------
// Console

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

// ---------------------------------------------------------------------------
// Pipe and about box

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
    if (!comThread->sendText(bytes))
        console->print(Error, QStringLiteral("送信失敗。"), true);
}

void MainWindow::on_actionAbout_triggered()
{
    VersionDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("KIPLO"));
    // No pages of the maker to link to.
    dialog.setVersionText(QStringLiteral("KIPLO") + tr(" %1").arg(QLatin1String(StartOptions::version())));
    dialog.exec();
}
