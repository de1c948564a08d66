// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "configdialog.h"
#include "configstore.h"
#include "console.h"
#include "consoleinput.h"
#include "functionbutton.h"
#include "fusepanel.h"
#include "lockpanel.h"
#include "messagekind.h"
#include "messages.h"
#include "methodtable.h"
#include "pinpanel.h"
#include "pipeserver.h"
#include "portlist.h"
#include "portname.h"
#include "programmingsession.h"
#include "sessiontextsink.h"
#include "startoptions.h"
#include "versiondialog.h"
#include "versiontext.h"
#include "windowstate.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QCompleter>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextDecoder>
#include <QTimer>
#include <QtMath>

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
    lockPanel = new LockPanel(ui->scrFusesLayout, this);
    configDialog = new ConfigDialog(this);
    configDialog->setWindowTitle(QStringLiteral("KIPLO"));
    pinPanel = new PinPanel(ui->grdPins, this);
    ui->horizontalLayout_7->setAlignment(ui->grdPins, Qt::AlignHCenter);

    session = new ProgrammingSession(this, this);
    pipeServer = new PipeServer(this);
    pinReadTimer = new QTimer(this);
    textSink.reset(new SessionTextSink(session));
    consoleInput = new ConsoleInput(console, ui->edtSendMessage, textSink.get(), this);
    connect(session, &ProgrammingSession::busyChanged, this, [this](bool busy) {
        setControlsEnabled(!busy);
        if (!busy)
            progressBar->hide();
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
    addTools();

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
    // Nothing chose a port: the one USB serial port there is is far likelier
    // the board than the default COM1.
    PortInfo usb;
    if (this->portOverride.isEmpty() && !ConfigStore::stores(file, SettingsKey::comPort) &&
        PortList::soleUsbPort(&usb)) {
        this->portOverride = usb.name;
        console->print(AppMessage, Messages::tr("tr_msg_soleusbport").arg(PortList::label(usb)), true);
    }

    applySettings();

    pipeServer->start(pipeName);

    connect(pinReadTimer, &QTimer::timeout, this, &MainWindow::onPinreadTimeout);
    pinReadTimer->start(settings.value(SettingsKey::pinReadInterval).toInt());

    for (int i = 0; i < 4; ++i)
        connect(pinPanel->button(i), &FunctionButton::pinStateChanged, this, &MainWindow::onPinStateChange);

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
        fitFirstStart(screen() ? screen()->availableGeometry().size()
                               : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

MainWindow::~MainWindow()
{
    // The session's thread reports to the session and this window's sink.
    delete session;
    delete ui;
}

// ---------------------------------------------------------------------------
// Construction

void MainWindow::loadCatalogue()
{
    QString errorLine;
    if (!session->loadCatalogue(&errorLine))
        console->print(Error, errorLine, true);
    const QStringList devices = session->catalogue().deviceList();
    for (int i = 0; i + 1 < devices.size(); i += 2)
        ui->cmbDevice->addItem(devices.at(i), devices.at(i + 1));
    // A hundred chips: typing part of a name finds it; what is typed is only
    // a search, the selection stays an item of the list.
    ui->cmbDevice->setEditable(true);
    ui->cmbDevice->setInsertPolicy(QComboBox::NoInsert);
    ui->cmbDevice->completer()->setCompletionMode(QCompleter::PopupCompletion);
    ui->cmbDevice->completer()->setFilterMode(Qt::MatchContains);
    ui->cmbDevice->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(ui->cmbDevice->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { ui->cmbDevice->setEditText(ui->cmbDevice->itemText(ui->cmbDevice->currentIndex())); });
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

void MainWindow::fitFirstStart(const QSize &screen)
{
    // A first start: at the form's size the bit descriptions would be cut
    // off at the pane's right edge, and the console would show four lines.
    // Widen the window, as far as the screen allows, and give the fuse pane
    // what the widest chip of the catalogue needs (the chip may be chosen
    // later), leaving the other pane at least its minimum.
    QWidget *leftPane = ui->verticalLayoutWidget_2;
    const int fuses = widestFusePane() + ui->scrFuses->verticalScrollBar()->sizeHint().width() +
                      2 * ui->scrFuses->frameWidth();
    const QMargins margins = ui->gridLayout_3->contentsMargins();
    const int frame = margins.left() + margins.right() + ui->splMainH->handleWidth();
    const int width = qMax(this->width(), qMin(leftPane->sizeHint().width() + fuses + frame, screen.width()));
    resize(width, height());
    const int room = width - frame;
    const int fuseWidth = qMin(fuses, qMax(room - leftPane->minimumSizeHint().width(), 0));
    ui->splMainH->setSizes({room - fuseWidth, fuseWidth});

    // The console's height is known once the window is laid out for the
    // screen: before it is shown, the splitter has no sizes yet.
    consoleFitScreen = screen;
    if (isVisible())
        fitConsole();
}

int MainWindow::widestFusePane()
{
    // Each chip's texts in the fuse and lock panels, measured; then the
    // chip selected before.
    const QStringList devices = session->catalogue().deviceList();
    int widest = ui->scrFuses->widget()->sizeHint().width();
    bool measured = false;
    for (int i = 1; i < devices.size(); i += 2) {
        DeviceInfo device;
        if (!session->catalogue().findBySignature(devices.at(i), &device))
            continue;
        fusePanel->setDevice(device);
        lockPanel->setDevice(device);
        widest = qMax(widest, ui->scrFuses->widget()->sizeHint().width());
        measured = true;
    }
    if (measured) {
        fusePanel->setDevice(session->device());
        lockPanel->setDevice(session->device());
    }
    return widest;
}

void MainWindow::fitConsole()
{
    // The window grows by what eight lines need and the console's pane by
    // as much (a window system may apply the new size later: the pane's
    // size is set, not measured); where the screen stops the window, the
    // other pane gives what it can spare.
    const QSize screen = consoleFitScreen;
    if (!screen.isValid())
        return;
    consoleFitScreen = QSize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A line as the console lays it out (a paragraph is taller than the
    // font's line spacing), once the start-up has printed one.
    int lineHeight = console->fontMetrics().lineSpacing();
    const QTextBlock first = console->document()->firstBlock();
    if (first.layout() && first.layout()->lineCount() > 0)
        lineHeight = qMax(lineHeight, qCeil(first.layout()->lineAt(0).height()));
    const int consoleLines = 8;
    const int needed = consoleLines * lineHeight + qCeil(2 * console->document()->documentMargin()) +
                       2 * console->frameWidth();
    const int missing = needed - console->height();
    if (missing <= 0)
        return;
    const QList<int> sizes = ui->splMainV->sizes();
    const int grown = qMax(0, qMin(height() + missing, screen.height()) - height());
    const int spare = qMax(0, sizes.value(0) - ui->splMainV->widget(0)->minimumSizeHint().height());
    const int moved = qMin(missing - grown, spare);
    resize(width(), height() + grown);
    ui->splMainV->setSizes({sizes.value(0) - moved, sizes.value(1) + grown + moved});
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // After the layout that showing the panes asks for.
    if (consoleFitScreen.isValid())
        QMetaObject::invokeMethod(this, &MainWindow::fitConsole, Qt::QueuedConnection);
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
             ui->btnEEPRead, ui->btnReadFuse, ui->btnWriteFuse, ui->cmbDevice, lockPanel->readButton(),
             lockPanel->writeButton()})
        control->setEnabled(enabled && !unusable.contains(control));
    eraseAction->setEnabled(enabled && !unusable.contains(eraseAction));
}

void MainWindow::applyMethodLimits()
{
    // An unknown method limits nothing: its operations say why they fail.
    const MethodInfo *method = session->method();
    const MethodCapabilities can = method ? method->can : MethodTable::find(SynchMode::Async)->can;
    unusable.clear();
    const auto limit = [this](std::initializer_list<QObject *> controls, bool usable, const QString &why) {
        for (QObject *control : controls) {
            // The form's own tooltip comes back once the control is usable.
            const char *property = "toolTip";
            if (!formToolTips.contains(control))
                formToolTips.insert(control, control->property(property).toString());
            if (!usable)
                unusable << control;
            control->setProperty(property, usable ? formToolTips.value(control) : why);
            control->setProperty("enabled", usable);
        }
    };
    const auto words = [method](Capability what) { return MethodTable::refusal(method, what); };
    limit({ui->chkEEPWrite, ui->btnEEPRead}, can.eeprom, words(Capability::Eeprom));
    limit({ui->btnReadFuse, ui->btnWriteFuse, lockPanel->readButton(), lockPanel->writeButton()}, can.fuses,
          words(Capability::Fuses));
    limit({eraseAction}, can.chipErase, words(Capability::ChipErase));
    limit({pinPanel->button(0), pinPanel->button(1), pinPanel->button(2), pinPanel->button(3)}, can.pins,
          words(Capability::Pins));
    limit({ui->btnExecTarget}, can.monitor, words(Capability::Monitor));
    limit({ui->btnResetTarget}, can.targetControl, words(Capability::TargetControl));
    // The programming controls also wait for the port.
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
    if (configDialog->exec() != QDialog::Accepted)
        return;
    // Kept at once: a program that is killed later does not lose them.
    QSettings file(iniPath, QSettings::IniFormat);
    configDialog->saveConfig(file);
    file.sync();
    if (!releasePort())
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
    pinPanel->configure(settings);
    int functions[4];
    int levels[4];
    pinPanel->functions(functions);
    pinPanel->levels(levels);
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
    configuredPort = port;
    port = QString::fromStdString(
        PortName::withSimulatedChip(port.toStdString(), session->device().name.toStdString()));
    Connection connection = ProgrammingSession::storedConnection(settings);
    connection.port = port;
    openedPort = port;
    const bool opened = session->open(connection);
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

void MainWindow::runTarget()
{
    if (!ui->btnExecTarget->isChecked())
        ui->btnExecTarget->click();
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
    lockPanel->setDevice(device);
    session->setDevice(device);
    // On the plain simulator port the chip chosen here is the one simulated:
    // another chip plugs another board in.
    if (!openedPort.isEmpty() && !device.name.isEmpty() &&
        PortName::withSimulatedChip(configuredPort.toStdString(), device.name.toStdString()) !=
            openedPort.toStdString())
        applySettings();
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
    if (session->readPins(levels)) {
        pinPanel->showLevels(levels);
        return;
    }
    console->print(Error, session->lastErrorText(), true);
    pinPanel->showLinkLost();
    pinReadTimer->stop();
}

void MainWindow::onPinStateChange(int pinnumber, int)
{
    int levels[4];
    pinPanel->levels(levels);
    if (session->setPinLevels(levels))
        return;
    // Refused (a write or read holds the port) or failed: the pin did not
    // change, so neither does its button.
    console->print(Error, session->lastErrorText(), true);
    pinPanel->button(pinnumber)->refuseChange();
}

// ---------------------------------------------------------------------------
// About box

void MainWindow::on_actionAbout_triggered()
{
    VersionDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("KIPLO"));
    // No pages of the maker to link to; the licence instead.
    dialog.setVersionText(QStringLiteral("KIPLO") + tr(" %1").arg(QLatin1String(StartOptions::version())) +
                          QStringLiteral("<br><br>") + VersionText::html());
    dialog.exec();
}
