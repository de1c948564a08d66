// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceinfo.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

class QDomElement;
class QIODevice;

// The loaded device catalogue, parsed once into values: one entry per
// "device" element with the data the element gives itself, its base and its
// fuse rules. The lookups keep the catalogue's rules: the first element of a
// name or signature wins, a device's own data overlay its base's (one level),
// and the rules are the element's own.
class DeviceCatalogue
{
    Q_DECLARE_TR_FUNCTIONS(DeviceCatalogue)

public:
    // Fuse bits as stored everywhere: entry group * 8 + bit, true for a 1.
    using FuseBits = std::array<bool, 24>;

    // fileName is a path or a resource path such as ":/device.xml".
    bool load(const QString &fileName, QString *errorMsg = nullptr, int *errorLine = nullptr,
              int *errorColumn = nullptr);
    // Parses an already opened device; the outputs are those of the parser.
    bool load(QIODevice *device, QString *errorMsg = nullptr, int *errorLine = nullptr,
              int *errorColumn = nullptr);

    // name, signature, name, signature, ... of the devices that have a signature.
    QStringList deviceList() const;
    // Overlays the device's data onto *info; fields it does not give keep their value.
    bool readDevice(const QString &name, DeviceInfo *info) const;
    // Blanks *info, then fills it from the device and its base (one level).
    bool findBySignature(const QString &signature, DeviceInfo *info) const;
    // 1: no rule matched; 0: a warning matched; -1: an error matched or no such device.
    // The first matching rule decides.
    int checkFuses(const QString &signature, const FuseBits &bits, QString *message) const;
    // As checkFuses, but an error rule decides wherever it stands: a warning
    // answered Yes must never let through what an error refuses. -1 with the
    // error's message (or the not-found message); 0 with the message of every
    // matching warning, in order; 1.
    int judgeFuses(const QString &signature, const FuseBits &bits, QStringList *messages) const;
    // judgeFuses for a UPDI chip's configuration bytes (values: one per
    // configuration byte, in the device's order), by the rules that name a
    // configuration byte.
    int judgeConfig(const QString &signature, const QByteArray &values, QStringList *messages) const;
    // The device whose name, short part id (PartId) or one of whose aliases
    // is name, ignoring case.
    bool findByName(const QString &name, DeviceInfo *info) const;
    // Every device with a signature, filled in as findBySignature does.
    QVector<DeviceInfo> devices() const;

private:
    struct Rule {
        bool warning;
        int group; // ISP rules: the fuse byte's group
        QString pattern;
        QString message;
        QString config; // UPDI rules: the configuration byte's name
    };
    // What a "lock" element gives.
    struct LockData {
        int defaultValue = -1;
        std::array<QString, 8> names;
        QMap<int, QString> texts;
    };
    // What one "device" element gives itself; absent fields are left alone.
    struct Entry {
        QString name;
        QString signature;
        QString base;
        std::optional<QStringList> aliases;
        std::optional<QVector<int>> fuseGroups;
        std::optional<int> flashPageSize, flashPageCount, flashWait;
        std::optional<int> eepromPageSize, eepromPageCount, eepromWait;
        std::optional<bool> eepromByteMode;
        std::optional<int> eraseWait;
        std::optional<int> calibrationBytes;
        // Bit texts, names and defaults by group * 8 + bit or group.
        QMap<int, QString> fuseBitText;
        QMap<int, QString> fuseBitName;
        QMap<int, int> fuseDefault;
        std::optional<LockData> lock;
        std::optional<DeviceInfo::Interface> programmingInterface;
        // What an "updi" element gives: the NVM version and the memories' addresses.
        std::optional<int> nvmVersion, flashBase, eepromBase, fuseBase, lockBase, sigrowBase, userRowBase,
            sectionBlockSize;
        std::optional<QVector<DeviceInfo::ConfigByte>> configBytes;
        QVector<Rule> rules;
    };

    static Entry parseDevice(const QDomElement &element);
    const Entry *find(QString Entry::*field, const QString &value) const;
    // The verdict of judgeFuses and judgeConfig over the entry's rules that
    // apply to the values: -1 with the first error's message, 0 with every
    // warning's, 1.
    int judge(const Entry &entry, const std::function<bool(const Rule &)> &applies,
              QStringList *messages) const;
    static void apply(const Entry &entry, DeviceInfo *info);

    QVector<Entry> entries;
};
