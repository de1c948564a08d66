#pragma once

#include "deviceinfo.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QStringList>
#include <array>

class QIODevice;

// The loaded device catalogue. The document is the whole state: every lookup
// walks it from the start, and the fuse rules are read straight from it.
class DeviceCatalogue : public QDomDocument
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
    int checkFuses(const QString &signature, const FuseBits &bits, QString *message) const;

private:
    QDomElement findDevice(const QString &attribute, const QString &value) const;
};
