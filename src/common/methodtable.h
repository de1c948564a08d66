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
};

// One way of reaching the chip. The stored setting "synchmode" holds `mode`.
struct MethodInfo {
    int mode;               // SynchMode value
    const char *name;       // for --method and the JSON report
    const char *label;      // the dialog's words, a key of the "Messages" context
    MethodCapabilities can;
};

// The one table of methods: the configuration dialog, kiplo-cli's --method and
// its JSON report all read it; ComThread makes the method of a mode
// (ProgrammingMethod::create).
class MethodTable
{
public:
    static const QVector<MethodInfo> &all()
    {
        static const QVector<MethodInfo> table = [] {
            MethodCapabilities bridge;
            bridge.eeprom = bridge.chipErase = bridge.fuses = bridge.bridgeVersion = bridge.targetControl =
                bridge.pins = bridge.monitor = true;
            MethodCapabilities spi;
            spi.eeprom = spi.chipErase = spi.fuses = true;
            return QVector<MethodInfo>{
                {SynchMode::Async, "async", QT_TRANSLATE_NOOP("Messages", "tr_method_async"), bridge},
                {SynchMode::Spi, "spi", QT_TRANSLATE_NOOP("Messages", "tr_method_spi"), spi},
            };
        }();
        return table;
    }

    // The method stored as mode; nullptr for a value no method has.
    static const MethodInfo *find(int mode)
    {
        for (const MethodInfo &info : all()) {
            if (info.mode == mode)
                return &info;
        }
        return nullptr;
    }

    // The method called name in --method; nullptr when none is.
    static const MethodInfo *findByName(const QString &name)
    {
        for (const MethodInfo &info : all()) {
            if (name == QLatin1String(info.name))
                return &info;
        }
        return nullptr;
    }

    // The names --method takes, in table order.
    static QStringList names()
    {
        QStringList list;
        for (const MethodInfo &info : all())
            list << QLatin1String(info.name);
        return list;
    }

    // The dialog's words for a method.
    static QString label(const MethodInfo &info) { return QCoreApplication::translate("Messages", info.label); }
};
