// SPDX-License-Identifier: GPL-3.0-or-later
#include "methodtable.h"

#include "bridgemethod.h"
#include "spimethod.h"
#include "stk500bootloadermethod.h"
#include "stk500ispmethod.h"
#include "stk500v2method.h"
#include "updimethod.h"

namespace {

std::deque<MethodInfo> &rows()
{
    static std::deque<MethodInfo> table = [] {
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
        // The Mega's boot loader erases page by page as it writes and reaches
        // no fuse or lock byte; a programmer reaches the chip as the SPI
        // method does.
        MethodCapabilities megaLoader;
        megaLoader.eeprom = true;
        const std::vector<MethodRefusal> megaLoaderRefusals = {
            {Capability::Fuses, QT_TRANSLATE_NOOP("Messages", "tr_err_megaloader_nofuses")},
            {Capability::ChipErase, QT_TRANSLATE_NOOP("Messages", "tr_err_megaloader_noerase")},
        };
        MethodCapabilities programmer = spi;
        // One wire to the chip's UPDI pin: memories, erase and the
        // configuration bytes, no target control.
        MethodCapabilities updi = spi;
        const char *stk500Label = QT_TRANSLATE_NOOP("Messages", "tr_method_stk500");
        const char *stk500v2Label = QT_TRANSLATE_NOOP("Messages", "tr_method_stk500v2");
        return std::deque<MethodInfo>{
            {SynchMode::Async, "async", QT_TRANSLATE_NOOP("Messages", "tr_method_async"), bridge,
             makeMethod<BridgeMethod>},
            {SynchMode::Spi, "spi", QT_TRANSLATE_NOOP("Messages", "tr_method_spi"), spi,
             makeMethod<SpiMethod>},
            {SynchMode::Stk500, "stk500", stk500Label, bootloader, makeMethod<Stk500BootloaderMethod>, 115200,
             Stk500Variant::Bootloader, "bootloader", QT_TRANSLATE_NOOP("Messages", "tr_stk500_bootloader")},
            {SynchMode::Stk500, "stk500", stk500Label, sketch, makeMethod<Stk500IspMethod>, 19200,
             Stk500Variant::IspSketch, "isp", QT_TRANSLATE_NOOP("Messages", "tr_stk500_isp")},
            {SynchMode::Stk500v2, "stk500v2", stk500v2Label, megaLoader, makeMethod<Stk500v2Method>, 115200,
             Stk500v2Variant::Bootloader, "bootloader",
             QT_TRANSLATE_NOOP("Messages", "tr_stk500v2_bootloader"), megaLoaderRefusals},
            {SynchMode::Stk500v2, "stk500v2", stk500v2Label, programmer, makeMethod<Stk500v2Method>, 115200,
             Stk500v2Variant::Programmer, "programmer",
             QT_TRANSLATE_NOOP("Messages", "tr_stk500v2_programmer")},
            {SynchMode::Updi, "updi", QT_TRANSLATE_NOOP("Messages", "tr_method_updi"), updi,
             makeMethod<UpdiMethod>},
        };
    }();
    return table;
}

} // namespace

bool MethodCapabilities::has(Capability what) const
{
    switch (what) {
    case Capability::Eeprom:
        return eeprom;
    case Capability::ChipErase:
        return chipErase;
    case Capability::Fuses:
        return fuses;
    case Capability::BridgeVersion:
        return bridgeVersion;
    case Capability::TargetControl:
        return targetControl;
    case Capability::Pins:
        return pins;
    case Capability::Monitor:
        return monitor;
    case Capability::StopsTarget:
        return stopsTarget;
    }
    return false;
}

const std::deque<MethodInfo> &MethodTable::all()
{
    return rows();
}

const MethodInfo *MethodTable::add(const MethodInfo &row)
{
    // A deque keeps its elements where they are as it grows at the end.
    rows().push_back(row);
    return &rows().back();
}

QVector<MethodInfo> MethodTable::methods()
{
    QVector<MethodInfo> list;
    for (const MethodInfo &info : all()) {
        if (find(info.mode) == &info)
            list << info;
    }
    return list;
}

QVector<MethodInfo> MethodTable::variants(int mode)
{
    QVector<MethodInfo> list;
    for (const MethodInfo &info : all()) {
        if (info.mode == mode && info.variantName)
            list << info;
    }
    return list;
}

const MethodInfo *MethodTable::find(int mode, int variant)
{
    for (const MethodInfo &info : all()) {
        if (info.mode == mode && info.variant == variant)
            return &info;
    }
    return nullptr;
}

const MethodInfo *MethodTable::findByName(const QString &name)
{
    for (const MethodInfo &info : all()) {
        if (name == QLatin1String(info.name))
            return find(info.mode);
    }
    return nullptr;
}

const MethodInfo *MethodTable::findVariant(int mode, const QString &name)
{
    for (const MethodInfo &info : all()) {
        if (info.mode == mode && info.variantName && name == QLatin1String(info.variantName))
            return &info;
    }
    return nullptr;
}

QStringList MethodTable::names()
{
    QStringList list;
    for (const MethodInfo &info : methods())
        list << QLatin1String(info.name);
    return list;
}

QStringList MethodTable::variantNames(int mode)
{
    QStringList list;
    for (const MethodInfo &info : variants(mode))
        list << QLatin1String(info.variantName);
    return list;
}

bool MethodTable::changesRate(const MethodInfo *from, const MethodInfo *to)
{
    return to && to != from && (to->variantName || (from && from->variantName));
}

QString MethodTable::label(const MethodInfo &info)
{
    return QCoreApplication::translate("Messages", info.label);
}

QString MethodTable::variantLabel(const MethodInfo &info)
{
    return QCoreApplication::translate("Messages", info.variantLabel);
}

QString MethodTable::refusal(const MethodInfo *info, Capability what)
{
    for (const MethodRefusal &own : info ? info->refusals : std::vector<MethodRefusal>()) {
        if (own.what == what)
            return QCoreApplication::translate("Messages", own.key);
    }
    const char *key = nullptr;
    switch (what) {
    case Capability::Eeprom:
        key = QT_TRANSLATE_NOOP("Messages", "tr_err_methodnoeeprom");
        break;
    case Capability::ChipErase:
        key = QT_TRANSLATE_NOOP("Messages", "tr_err_methodnoerase");
        break;
    case Capability::Fuses:
        key = QT_TRANSLATE_NOOP("Messages", "tr_err_methodnofuses");
        break;
    case Capability::Pins:
        key = QT_TRANSLATE_NOOP("Messages", "tr_nopins");
        break;
    case Capability::BridgeVersion:
        key = QT_TRANSLATE_NOOP("Messages", "tr_err_methodnoversion");
        break;
    case Capability::TargetControl:
    case Capability::Monitor:
    case Capability::StopsTarget:
        key = QT_TRANSLATE_NOOP("Messages", "tr_err_methodnotarget");
        break;
    }
    return QCoreApplication::translate("Messages", key);
}
