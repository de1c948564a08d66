#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "configdialog.h"
#include "configstore.h"
#include "console.h"
#include "consoleinput.h"
#include "functionbutton.h"
#include "fusepanel.h"
#include "messagekind.h"
#include "messages.h"
#include "methodtable.h"
#include "pipeserver.h"
#include "programmingsession.h"
#include "sessiontextsink.h"
#include "startoptions.h"
#include "versiondialog.h"
#include "windowstate.h"

#include <QCloseEvent>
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

    fusePanel = new FusePanel(ui->scrFusesLayout, this);
    configDialog = new ConfigDialog(this);
    configDialog->setWindowTitle(QStringLiteral("KIPLO"));
    fillPinGrid();

    session = new ProgrammingSession(this, this);
    pipeServer = new PipeServer(this);
    pinReadTimer = new QTimer(this);
    textSink.reset(new SessionTextSink(session));
    consoleInput = new ConsoleInput(console, ui->edtSendMessage, textSink.get(), this);
    connect(session, &ProgrammingSession::busyChanged, this, [this](bool busy) {
        setControlsEnabled(!busy);
        if (!busy)
            transferEnded();
    });
    connect(session, &ProgrammingSession::signatureRead, this, [this](const QString &signature) {
        ui->cmbDevice->setCurrentIndex(ui->cmbDevice->findData(signature));
    });
    connect(session, &ProgrammingSession::targetStarted, this, [this] {
        // Also when the session starts it after a write.
        ui->btnExecTarget->setChecked(true);
        receivedDecoder.reset(utf8Decoder());
        setControlsEnabled(false);
    });
    connect(session, &ProgrammingSession::targetStopped, this, &MainWindow::targetStopped);

    loadCatalogue();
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
    // The session's thread reports to the session and this window's sink.
    delete session;
    delete ui;
}

// ---------------------------------------------------------------------------
// Construction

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
    QString errorLine;
    if (!session->loadCatalogue(&errorLine))
        console->print(Error, errorLine, true);
    const QStringList devices = session->catalogue().deviceList();
    for (int i = 0; i + 1 < devices.size(); i += 2)
        ui->cmbDevice->addItem(devices.at(i), devices.at(i + 1));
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
            fusePanel->box(i)->setChecked(true);
    }
    const std::pair<int, QCheckBox *> kinds[] = {{Received, ui->chkShowReceived},
                                                 {SentEcho, ui->chkShowSended},
                                                 {AppMessage, ui->chkShowAppMessage},
                                                 {Error, ui->chkShowError}};
    const bool shown[] = {state.showReceived, state.showSended, state.showAppMessage, state.showError};
    for (int k = 0; k < 4; ++k) {
        kinds[k].second->setChecked(shown[k]);
        console->setKindVisible(kinds[k].first, shown[k]);
    }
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
        state.fuses[size_t(i)] = fusePanel->box(i)->isChecked();
    state.deviceSignature = ui->cmbDevice->currentData();
    return state;
}

// ---------------------------------------------------------------------------
// The window as a whole

void MainWindow::setControlsEnabled(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui->btnTestConnection, ui->btnWrite, ui->chkVerify, ui->btnFlashRead, ui->chkEEPWrite,
             ui->btnEEPRead, ui->btnReadFuse, ui->btnWriteFuse, ui->cmbDevice})
        control->setEnabled(enabled && !unusable.contains(control));
}

void MainWindow::applyMethodLimits()
{
    // An unknown method limits nothing: its operations say why they fail.
    const MethodInfo *method = session->method();
    const MethodCapabilities can = method ? method->can : MethodTable::find(SynchMode::Async)->can;
    unusable.clear();
    const auto limit = [this](std::initializer_list<QWidget *> controls, bool usable, const QString &why) {
        for (QWidget *control : controls) {
            // The form's own tooltip comes back once the control is usable.
            if (!formToolTips.contains(control))
                formToolTips.insert(control, control->toolTip());
            if (!usable)
                unusable << control;
            control->setToolTip(usable ? formToolTips.value(control) : why);
        }
    };
    limit({ui->chkEEPWrite, ui->btnEEPRead}, can.eeprom, Messages::tr("tr_err_methodnoeeprom"));
    limit({ui->btnReadFuse, ui->btnWriteFuse}, can.fuses, Messages::tr("tr_err_methodnofuses"));
    limit({pinButtons[0], pinButtons[1], pinButtons[2], pinButtons[3]}, can.pins, tr("tr_nopins"));
    limit({ui->btnExecTarget}, can.monitor, Messages::tr("tr_err_methodnotarget"));
    limit({ui->btnResetTarget}, can.targetControl, Messages::tr("tr_err_methodnotarget"));
    for (int p = 0; p < 4; ++p)
        pinButtons[p]->setEnabled(can.pins);
    ui->btnExecTarget->setEnabled(can.monitor);
    ui->btnResetTarget->setEnabled(can.targetControl);
    setControlsEnabled(!session->isBusy() && !session->isTargetRunning());
}

bool MainWindow::releasePort()
{
    if (!session->release())
        return false;
    ui->btnExecTarget->setChecked(false);
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!releasePort()) {
        event->ignore();
        return;
    }
    session->close();
    QSettings file(iniPath, QSettings::IniFormat);
    guiState().save(file);
    configDialog->saveConfig(file);
    event->accept();
}

void MainWindow::on_actionConfig_triggered()
{
    // The dialog waits for no transfer: one that runs is said and refused.
    if (session->isBusy() && !session->release())
        return;
    if (configDialog->exec() != QDialog::Accepted || !releasePort())
        return;
    session->close();
    applySettings();
}

void MainWindow::on_actionExit_triggered()
{
    if (!releasePort())
        return;
    session->close();
    close();
}

// ---------------------------------------------------------------------------
// Connection and target control

void MainWindow::applySettings()
{
    // Through the session, so that no reply or text of the old port is left
    // to be taken for the new one's.
    if (session->isOpen())
        session->close();
    settings = configDialog->configData();
    for (int i = 0; i < 6; ++i)
        pinLabels[i]->setText(settings.value(SettingsKey::pinName(i)).toString());
    int functions[4];
    int levels[4];
    for (int p = 0; p < 4; ++p) {
        pinButtons[p]->setFunction(settings.value(SettingsKey::pinConf(p, 0)).toInt());
        pinButtons[p]->setStates(settings.value(SettingsKey::pinConf(p, 1)).toInt(),
                                 settings.value(SettingsKey::pinConf(p, 2)).toInt());
        functions[p] = pinButtons[p]->function;
        levels[p] = pinButtons[p]->levelForBridge();
    }
    pinReadTimer->setInterval(settings.value(SettingsKey::pinReadInterval).toInt());
    newlineCode = settings.value(SettingsKey::newlineCode).toString();
    consoleInput->setNewlineCode(newlineCode);
    session->setStartAfterWrite(settings.value(SettingsKey::execTargetAfterWriting).toBool());

    QString port = settings.value(SettingsKey::comPort).toString();
    if (!portOverride.isEmpty()) {
        if (port == overriddenPort)
            port = portOverride;
        else
            portOverride.clear();
    }
    const int mode = settings.value(SettingsKey::synchMode).toInt();
    const MethodInfo *variant =
        MethodTable::findVariant(mode, settings.value(SettingsKey::stk500Variant).toString());
    const bool opened =
        session->open(port, settings.value(SettingsKey::baudRate).toInt(), mode,
                      settings.value(SettingsKey::spiDelay).toInt(), variant ? variant->variant : 0);
    applyMethodLimits();
    if (!opened)
        return;
    console->print(AppMessage, session->openingReport(), true);
    if (!session->method() || !session->method()->can.pins)
        return;
    if (!session->setPinDirections(functions))
        console->print(Error, session->lastErrorText(), true);
    if (!session->setPinLevels(levels))
        console->print(Error, session->lastErrorText(), true);
}

void MainWindow::on_btnTestConnection_clicked()
{
    session->identify();
    if (session->report().bridgeVersion >= 0) {
        // Revives the pin polling after it stopped itself on a failed read.
        pinReadTimer->stop();
        pinReadTimer->start(settings.value(SettingsKey::pinReadInterval).toInt());
    }
}

void MainWindow::on_btnExecTarget_clicked()
{
    if (!ui->btnExecTarget->isChecked()) {
        session->stopTarget();
        return;
    }
    if (!session->startTarget(false))
        ui->btnExecTarget->setChecked(false);
}

void MainWindow::targetStopped(bool ok)
{
    if (!ok)
        ui->btnExecTarget->setChecked(false);
    setControlsEnabled(true);
}

void MainWindow::on_btnResetTarget_clicked()
{
    session->resetTarget(ui->btnExecTarget->isChecked());
}

void MainWindow::on_cmbDevice_currentIndexChanged(int index)
{
    DeviceInfo device;
    if (session->catalogue().findBySignature(ui->cmbDevice->itemData(index).toString(), &device)) {
        ui->txtDevice->setText(Messages::tr("FlashROM:%1bytes * %2pages EEPROM:%3bytes")
                                   .arg(device.flashPageSize)
                                   .arg(device.flashPageCount)
                                   .arg(device.eepromSize()));
    }
    fusePanel->setDevice(device);
    session->setDevice(device);
}

// ---------------------------------------------------------------------------
// Pins

void MainWindow::onPinreadTimeout()
{
    // The port belongs to a write or read while it runs; the running target
    // shares it.
    if (session->isBusy())
        return;
    int levels[6];
    if (!session->readPins(levels)) {
        console->print(Error, session->lastErrorText(), true);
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
    int levels[4];
    for (int p = 0; p < 4; ++p)
        levels[p] = pinButtons[p]->levelForBridge();
    if (session->setPinLevels(levels))
        return;
    // Refused (a write or read holds the port) or failed: the pin did not
    // change, so neither does its button.
    console->print(Error, session->lastErrorText(), true);
    pinButtons[pinnumber]->refuseChange();
}

// ---------------------------------------------------------------------------
// Console, pipe and about box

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
