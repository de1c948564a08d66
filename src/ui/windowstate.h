// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicecatalogue.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariant>

class QSettings;

// The window's own state in the group "gui" of the INI file, apart from the
// widgets: sizes, splitter states, file fields, check boxes and the selected
// device. Every field starts at the value a missing key gives.
class WindowState
{
public:
    using FuseBits = DeviceCatalogue::FuseBits;

    // Reads every key of the group; a missing key keeps its field's default.
    void load(QSettings &settings);
    void save(QSettings &settings) const;

    // One character per bit, "1" for a checked box: 24 characters. Reading
    // takes a "1" at position i as bit i; a shorter text leaves the rest 0.
    static QString fuseText(const FuseBits &bits);
    static FuseBits fuseBitsFromText(const QString &text);

    QSize size{400, 400};
    QByteArray splitterH; // empty: the splitter keeps the form's layout
    QByteArray splitterV;
    QString flashWrite;
    QString eepromWrite;
    QString flashRead;
    QString eepromRead;
    bool eepromWriteChecked = false;
    bool verifyChecked = false;
    FuseBits fuses{};
    bool showReceived = true;
    bool showSended = true;
    bool showAppMessage = true;
    bool showError = true;
    // The signature of the selected device; invalid when none is selected.
    QVariant deviceSignature;
};
