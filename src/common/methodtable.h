// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kiplo.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

// What a programming method can do besides writing and reading flash.
struct MethodCapabilities {
    bool eeprom = false;        // write, read and verify EEPROM
    bool chipErase = false;     // the chip is erased before a write
    bool fuses = false;         // read and write the fuse bytes
    bool bridgeVersion = false; // the bridge answers a version query
    bool targetControl = false; // reset the target, start and stop it
    bool pins = false;          // the bridge's four pins
    bool monitor = false;       // text to and from the running target
    // Stopping the target holds it in reset, ready for programming (the
    // bridge). A boot loader's board runs its application whatever is done:
    // there, stopping only ends the console.
    bool stopsTarget = false;
};

// One way of reaching the chip. The stored setting "synchmode" holds `mode`.
// A method whose device comes in variants (the STK500 board: a boot loader or
// the ISP sketch) has one row per variant, each with its own capabilities.
struct MethodInfo {
    int mode;          // SynchMode value
    const char *name;  // for --method and the JSON report
    const char *label; // the dialog's words, a key of the "Messages" context
    MethodCapabilities can;
    int defaultBaud = 115200;           // the rate its device usually talks at
    int variant = 0;                    // Stk500Variant, Stk500v2Variant for the STK500 rows
    const char *variantName = nullptr;  // for --stk500, the setting and the JSON report
    const char *variantLabel = nullptr; // the dialog's words, "Messages" context
};

// The one table of methods: the configuration dialog, kiplo-cli's --method and
// its JSON report all read it; ComThread makes the method of a mode
// (ProgrammingMethod::create).
class MethodTable
{
public:
    // Every row, variants included.
    static const QVector<MethodInfo> &all()
    {
        static const QVector<MethodInfo> table = [] {
            MethodCapabilities bridge;
            bridge.eeprom = bridge.chipErase = bridge.fuses = bridge.bridgeVersion = bridge.targetControl =
                bridge.pins = bridge.monitor = bridge.stopsTarget = true;
            MethodCapabilities spi;
            spi.eeprom = spi.chipErase = spi.fuses = true;
            // A boot loader erases each page it writes and has no reach to
            // the fuses; the running board is a plain serial console.
            MethodCapabilities bootloader;
            bootloader.eeprom = bootloader.targetControl = bootloader.monitor = true;
            // The sketch reaches the chip as the SPI method does; its serial
            // line is the programmer's own, not the target's.
            MethodCapabilities sketch = spi;
            // The Mega's boot loader erases page by page as it writes and
            // writes no fuse or lock byte; a programmer reaches the chip as
            // the SPI method does.
            MethodCapabilities megaLoader;
            megaLoader.eeprom = true;
            MethodCapabilities programmer = spi;
            const char *stk500Label = QT_TRANSLATE_NOOP("Messages", "tr_method_stk500");
            const char *stk500v2Label = QT_TRANSLATE_NOOP("Messages", "tr_method_stk500v2");
            return QVector<MethodInfo>{
                {SynchMode::Async, "async", QT_TRANSLATE_NOOP("Messages", "tr_method_async"), bridge},
                {SynchMode::Spi, "spi", QT_TRANSLATE_NOOP("Messages", "tr_method_spi"), spi},
                {SynchMode::Stk500, "stk500", stk500Label, bootloader, 115200, Stk500Variant::Bootloader,
                 "bootloader", QT_TRANSLATE_NOOP("Messages", "tr_stk500_bootloader")},
                {SynchMode::Stk500, "stk500", stk500Label, sketch, 19200, Stk500Variant::IspSketch, "isp",
                 QT_TRANSLATE_NOOP("Messages", "tr_stk500_isp")},
                {SynchMode::Stk500v2, "stk500v2", stk500v2Label, megaLoader, 115200,
                 Stk500v2Variant::Bootloader, "bootloader",
                 QT_TRANSLATE_NOOP("Messages", "tr_stk500v2_bootloader")},
                {SynchMode::Stk500v2, "stk500v2", stk500v2Label, programmer, 115200,
                 Stk500v2Variant::Programmer, "programmer",
                 QT_TRANSLATE_NOOP("Messages", "tr_stk500v2_programmer")},
            };
        }();
        return table;
    }

    // One row per method, its first variant: what the method box and
    // --method offer.
    static QVector<MethodInfo> methods()
    {
        QVector<MethodInfo> list;
        for (const MethodInfo &info : all()) {
            if (info.variant == 0)
                list << info;
        }
        return list;
    }

    // The rows of a method's variants; empty for a method without.
    static QVector<MethodInfo> variants(int mode)
    {
        QVector<MethodInfo> list;
        for (const MethodInfo &info : all()) {
            if (info.mode == mode && info.variantName)
                list << info;
        }
        return list;
    }

    // The method stored as mode, in that variant; nullptr for a value no
    // method has.
    static const MethodInfo *find(int mode, int variant = 0)
    {
        for (const MethodInfo &info : all()) {
            if (info.mode == mode && info.variant == variant)
                return &info;
        }
        return nullptr;
    }

    // The method called name in --method (its first variant); nullptr when none is.
    static const MethodInfo *findByName(const QString &name)
    {
        for (const MethodInfo &info : all()) {
            if (info.variant == 0 && name == QLatin1String(info.name))
                return &info;
        }
        return nullptr;
    }

    // The variant of mode called name; nullptr when it has none of that name.
    static const MethodInfo *findVariant(int mode, const QString &name)
    {
        for (const MethodInfo &info : all()) {
            if (info.mode == mode && info.variantName && name == QLatin1String(info.variantName))
                return &info;
        }
        return nullptr;
    }

    // The names --method takes, in table order.
    static QStringList names()
    {
        QStringList list;
        for (const MethodInfo &info : methods())
            list << QLatin1String(info.name);
        return list;
    }

    // The names a method's variants go by, in table order.
    static QStringList variantNames(int mode)
    {
        QStringList list;
        for (const MethodInfo &info : variants(mode))
            list << QLatin1String(info.variantName);
        return list;
    }

    // Whether going from one method to another changes the rate to talk at:
    // a board (a method with variants) has its own usual rate, while the
    // bridge and the SPI wiring share the stored one.
    static bool changesRate(const MethodInfo *from, const MethodInfo *to)
    {
        return to && to != from && (to->variantName || (from && from->variantName));
    }

    // The dialog's words for a method, and for its variant.
    static QString label(const MethodInfo &info)
    {
        return QCoreApplication::translate("Messages", info.label);
    }
    static QString variantLabel(const MethodInfo &info)
    {
        return QCoreApplication::translate("Messages", info.variantLabel);
    }
};
