#include "devicecatalogue.h"

#include <QFile>

namespace {

const QString avrDevicesTag = QStringLiteral("avrdevices");
const QString deviceTag = QStringLiteral("device");

// Fuse group of a "fuse" name: 0 low, 1 high, 2 extended; -1 for any other name.
int fuseGroup(const QString &name)
{
    if (name == QLatin1String("low"))
        return 0;
    if (name == QLatin1String("high"))
        return 1;
    if (name == QLatin1String("ext"))
        return 2;
    return -1;
}

// Sets *value from a decimal attribute when the element has it; text that is
// not a decimal integer gives 0.
void readNumber(const QDomElement &element, const QString &attribute, int *value)
{
    if (element.hasAttribute(attribute))
        *value = element.attribute(attribute).toInt(nullptr, 10);
}

bool patternMatches(const QString &pattern, const DeviceCatalogue::FuseBits &bits, int group)
{
    for (int p = 0; p < 8; ++p) {
        const bool set = bits[group * 8 + 7 - p];
        const QChar c = pattern.at(p);
        if ((c == QLatin1Char('0') && set) || (c == QLatin1Char('1') && !set))
            return false;
    }
    return true;
}

} // namespace

bool DeviceCatalogue::load(const QString &fileName, QString *errorMsg, int *errorLine, int *errorColumn)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorMsg) {
            *errorMsg = QStringLiteral("file open error:") + fileName;
            if (errorLine)
                *errorLine = -1;
            if (errorColumn)
                *errorColumn = -1;
        }
        return false;
    }
    return load(&file, errorMsg, errorLine, errorColumn);
}

bool DeviceCatalogue::load(QIODevice *device, QString *errorMsg, int *errorLine, int *errorColumn)
{
    if (!setContent(device, errorMsg, errorLine, errorColumn))
        return false;
    if (documentElement().tagName() == avrDevicesTag)
        return true;
    // Well-formed but not a catalogue: the parser has no line to give.
    if (errorMsg)
        *errorMsg = tr("tr_err_noavrdevices");
    return false;
}

QDomElement DeviceCatalogue::findDevice(const QString &attribute, const QString &value) const
{
    const QDomElement root = documentElement();
    if (root.tagName() != avrDevicesTag)
        return QDomElement();
    for (QDomElement e = root.firstChildElement(deviceTag); !e.isNull();
         e = e.nextSiblingElement(deviceTag)) {
        if (e.attribute(attribute) == value)
            return e;
    }
    return QDomElement();
}

QStringList DeviceCatalogue::deviceList() const
{
    QStringList list;
    const QDomElement root = documentElement();
    if (root.tagName() != avrDevicesTag)
        return list;
    for (QDomElement e = root.firstChildElement(deviceTag); !e.isNull();
         e = e.nextSiblingElement(deviceTag)) {
        const QString signature = e.attribute(QStringLiteral("signature"));
        if (!signature.isEmpty())
            list << e.attribute(QStringLiteral("name")) << signature;
    }
    return list;
}

bool DeviceCatalogue::readDevice(const QString &name, DeviceInfo *info) const
{
    const QDomElement device = findDevice(QStringLiteral("name"), name);
    if (device.isNull())
        return false;
    info->name = name;
    info->signature = device.attribute(QStringLiteral("signature"));

    const QString pageSize = QStringLiteral("pagesize");
    const QString pageCount = QStringLiteral("npages");
    const QDomElement flash = device.firstChildElement(QStringLiteral("flash"));
    if (!flash.isNull()) {
        readNumber(flash, pageSize, &info->flashPageSize);
        readNumber(flash, pageCount, &info->flashPageCount);
    }
    const QDomElement eeprom = device.firstChildElement(QStringLiteral("eeprom"));
    if (!eeprom.isNull()) {
        readNumber(eeprom, pageSize, &info->eepromPageSize);
        readNumber(eeprom, pageCount, &info->eepromPageCount);
    }
    for (QDomElement fuse = device.firstChildElement(QStringLiteral("fuse")); !fuse.isNull();
         fuse = fuse.nextSiblingElement(QStringLiteral("fuse"))) {
        const int group = fuseGroup(fuse.attribute(QStringLiteral("name")));
        if (group < 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            const QString attribute = QStringLiteral("bit") + QString::number(bit);
            if (fuse.hasAttribute(attribute))
                info->fuseBitText[group * 8 + bit] = fuse.attribute(attribute);
        }
    }
    return true;
}

bool DeviceCatalogue::findBySignature(const QString &signature, DeviceInfo *info) const
{
    *info = DeviceInfo();
    const QDomElement device = findDevice(QStringLiteral("signature"), signature);
    if (device.isNull())
        return false;
    const QString base = device.attribute(QStringLiteral("base"));
    if (!base.isEmpty())
        readDevice(base, info);
    return readDevice(device.attribute(QStringLiteral("name")), info);
}

int DeviceCatalogue::checkFuses(const QString &signature, const FuseBits &bits, QString *message) const
{
    const QDomElement device = findDevice(QStringLiteral("signature"), signature);
    if (device.isNull()) {
        *message = tr("%1に一致するデバイスが見つかりません。").arg(signature);
        return -1;
    }
    for (QDomElement rule = device.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement()) {
        const bool isWarning = rule.tagName() == QLatin1String("warning");
        if (!isWarning && rule.tagName() != QLatin1String("error"))
            continue;
        const QString pattern = rule.attribute(QStringLiteral("pattern"));
        if (pattern.size() != 8)
            continue;
        const int group = fuseGroup(rule.attribute(QStringLiteral("fuse")));
        if (group < 0 || !patternMatches(pattern, bits, group))
            continue;
        *message = rule.attribute(QStringLiteral("message"));
        return isWarning ? 0 : -1;
    }
    return 1;
}
