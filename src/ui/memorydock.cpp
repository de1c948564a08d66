// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorydock.h"

#include "imagecomparison.h"
#include "memoryview.h"
#include "programmingsession.h"

#include <QTime>

MemoryDock::MemoryDock(ProgrammingSession *session, QWidget *parent)
    : QDockWidget(tr("メモリ"), parent), session(session), memoryView(new MemoryView(this))
{
    setObjectName(QStringLiteral("dockMemory"));
    setWidget(memoryView);
    connect(session, &ProgrammingSession::finished, this, &MemoryDock::transferEnded);
}

void MemoryDock::transferEnded(bool ok)
{
    using Transfer = ProgrammingSession::Report::Transfer;
    const ProgrammingSession::Report &report = session->report();
    const DeviceInfo &device = session->device();
    auto pageSize = [&device](bool flash) { return flash ? device.flashPageSize : device.eepromPageSize; };
    auto memory = [](bool flash) { return flash ? QStringLiteral("FLASH") : QStringLiteral("EEPROM"); };
    switch (report.lastTransfer) {
    case Transfer::Read:
        if (ok)
            memoryView->showImage(
                tr("%1 読み出し %2")
                    .arg(memory(report.readFlash), QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))),
                report.readData, wholeImage(report.readData.size()), pageSize(report.readFlash));
        return;
    case Transfer::Write:
    case Transfer::Verify:
        if (report.verified.isEmpty()) {
            if (ok)
                memoryView->showImage(memory(true), report.flashImage.bytes, report.flashImage.named,
                                      pageSize(true));
            return;
        }
        break;
    case Transfer::None:
        return;
    }
    // The memory the verification looked at last: the one that differed, or
    // the last that matched.
    const VerificationChain::Outcome &outcome = report.verified.last();
    memoryView->showImage(memory(outcome.flash) + QLatin1Char(' ') + outcome.path, outcome.image.bytes,
                          outcome.image.named, pageSize(outcome.flash));
    if (outcome.comparison.matches())
        return;
    memoryView->showDifferences(memoryDifferences(outcome.read, outcome.image.bytes, outcome.image.named));
    show();
    raise();
}
