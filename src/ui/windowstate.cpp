// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowstate.h"

#include <QSettings>

namespace {
const QString groupName = QStringLiteral("gui");
const QString sizeKey = QStringLiteral("mainwindow.size");
const QString splitterHKey = QStringLiteral("splh.state");
const QString splitterVKey = QStringLiteral("splv.state");
const QString flashWriteKey = QStringLiteral("flashwrite");
const QString eepromWriteKey = QStringLiteral("eepwrite");
const QString flashReadKey = QStringLiteral("flashread");
const QString eepromReadKey = QStringLiteral("eepread");
const QString eepromWriteCheckedKey = QStringLiteral("chkeepwrite");
const QString verifyCheckedKey = QStringLiteral("chkverify");
const QString fuseKey = QStringLiteral("fuse");
const QString showReceivedKey = QStringLiteral("showreceived");
const QString showSendedKey = QStringLiteral("showsended");
const QString showAppMessageKey = QStringLiteral("showappmessage");
const QString showErrorKey = QStringLiteral("showerror");
const QString deviceSignatureKey = QStringLiteral("devicesig");
} // namespace

void WindowState::load(QSettings &settings)
{
    settings.beginGroup(groupName);
    size = settings.value(sizeKey, size).toSize();
    splitterH = settings.value(splitterHKey).toByteArray();
    splitterV = settings.value(splitterVKey).toByteArray();
    flashWrite = settings.value(flashWriteKey).toString();
    eepromWrite = settings.value(eepromWriteKey).toString();
    flashRead = settings.value(flashReadKey).toString();
    eepromRead = settings.value(eepromReadKey).toString();
    eepromWriteChecked = settings.value(eepromWriteCheckedKey, false).toBool();
    verifyChecked = settings.value(verifyCheckedKey, false).toBool();
    fuses = fuseBitsFromText(settings.value(fuseKey).toString());
    showReceived = settings.value(showReceivedKey, true).toBool();
    showSended = settings.value(showSendedKey, true).toBool();
    showAppMessage = settings.value(showAppMessageKey, true).toBool();
    showError = settings.value(showErrorKey, true).toBool();
    deviceSignature = settings.value(deviceSignatureKey);
    settings.endGroup();
}

void WindowState::save(QSettings &settings) const
{
    settings.beginGroup(groupName);
    settings.setValue(sizeKey, size);
    settings.setValue(splitterHKey, splitterH);
    settings.setValue(splitterVKey, splitterV);
    settings.setValue(flashWriteKey, flashWrite);
    settings.setValue(eepromWriteKey, eepromWrite);
    settings.setValue(flashReadKey, flashRead);
    settings.setValue(eepromReadKey, eepromRead);
    settings.setValue(eepromWriteCheckedKey, eepromWriteChecked);
    settings.setValue(verifyCheckedKey, verifyChecked);
    settings.setValue(showReceivedKey, showReceived);
    settings.setValue(showSendedKey, showSended);
    settings.setValue(showAppMessageKey, showAppMessage);
    settings.setValue(showErrorKey, showError);
    settings.setValue(fuseKey, fuseText(fuses));
    settings.setValue(deviceSignatureKey, deviceSignature);
    settings.endGroup();
}

QString WindowState::fuseText(const FuseBits &bits)
{
    QString text;
    for (bool bit : bits)
        text += bit ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

WindowState::FuseBits WindowState::fuseBitsFromText(const QString &text)
{
    FuseBits bits{};
    for (int i = 0; i < int(bits.size()) && i < text.size(); ++i)
        bits[size_t(i)] = text.at(i) == QLatin1Char('1');
    return bits;
}
