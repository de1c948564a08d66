// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kiplo.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <memory>
#include <vector>

class ProgrammingMethod;
class QMutex;
struct MethodInfo;

// What a programming method can do besides writing and reading flash.
enum class Capability {
    Eeprom,        // write, read and verify EEPROM
    ChipErase,     // the chip is erased before a write
    Fuses,         // read and write the fuse bytes
    BridgeVersion, // the bridge answers a version query
    TargetControl, // reset the target, start and stop it
    Pins,          // the bridge's four pins
    Monitor,       // text to and from the running target
    // Stopping the target holds it in reset, ready for programming (the
    // bridge). A boot loader's board runs its application whatever is done:
    // there, stopping only ends the console.
    StopsTarget,
};

struct MethodCapabilities {
    bool eeprom = false;
    bool chipErase = false;
    bool fuses = false;
    bool bridgeVersion = false;
    bool targetControl = false;
    bool pins = false;
    bool monitor = false;
    bool stopsTarget = false;

    bool has(Capability what) const;
};

// The words for what a method cannot do, where they differ from the general
// ones: a key of the "Messages" context.
struct MethodRefusal {
    Capability what;
    const char *key;
};

// A new method of the row's kind, its exchanges guarded by mutex.
using MethodFactory = std::unique_ptr<ProgrammingMethod> (*)(const MethodInfo &row, QMutex &mutex);

template <class Method> std::unique_ptr<ProgrammingMethod> makeMethod(const MethodInfo &row, QMutex &mutex)
{
    return std::make_unique<Method>(row, mutex);
}

// One way of reaching the chip. The stored setting "synchmode" holds `mode`.
// A method whose device comes in variants (the STK500 board: a boot loader or
// the ISP sketch) has one row per variant, each with its own capabilities;
// the first row of a method is its default variant.
struct MethodInfo {
    int mode;          // SynchMode value
    const char *name;  // for --method and the JSON report
    const char *label; // the dialog's words, a key of the "Messages" context
    MethodCapabilities can;
    MethodFactory create;
    int defaultBaud = 115200;           // the rate its device usually talks at
    int variant = 0;                    // the variant's number, stored by name
    const char *variantName = nullptr;  // for --variant, the setting and the JSON report
    const char *variantLabel = nullptr; // the dialog's words, "Messages" context
    std::vector<MethodRefusal> refusals = {};
};

// The one table of methods: the configuration dialog, kiplo-cli's --method,
// --variant and its help, its JSON report and the settings all read it;
// ComThread makes the method of a row with its factory.
class MethodTable
{
public:
    // Every row, variants included, in the order the dialog and the help
    // show them.
    static const std::deque<MethodInfo> &all();
    // Adds a row (a method built elsewhere, such as a test's); rows already
    // handed out stay where they are.
    static const MethodInfo *add(const MethodInfo &row);

    // One row per method, its first variant: what the method box and
    // --method offer.
    static QVector<MethodInfo> methods();
    // The rows of a method's variants; empty for a method without.
    static QVector<MethodInfo> variants(int mode);
    // The method stored as mode, in that variant; nullptr for a value no
    // method has.
    static const MethodInfo *find(int mode, int variant = 0);
    // The method called name in --method (its first variant); nullptr when none is.
    static const MethodInfo *findByName(const QString &name);
    // The variant of mode called name; nullptr when it has none of that name.
    static const MethodInfo *findVariant(int mode, const QString &name);
    // The names --method takes, in table order.
    static QStringList names();
    // The names a method's variants go by, in table order.
    static QStringList variantNames(int mode);

    // Whether going from one method to another changes the rate to talk at:
    // a board (a method with variants) has its own usual rate, while the
    // bridge and the SPI wiring share the stored one.
    static bool changesRate(const MethodInfo *from, const MethodInfo *to);

    // The dialog's words for a method, and for its variant.
    static QString label(const MethodInfo &info);
    static QString variantLabel(const MethodInfo &info);
    // Why the method cannot do that: its own words, or the general ones (also
    // for no method at all). The one place a missing capability becomes what
    // the user reads.
    static QString refusal(const MethodInfo *info, Capability what);
};
