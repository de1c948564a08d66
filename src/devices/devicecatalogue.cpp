// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicecatalogue.h"

#include "partid.h"

#include <QDomDocument>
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

// A decimal attribute when the element has it; text that is not a decimal
// integer gives 0.
std::optional<int> number(const QDomElement &element, const QString &attribute)
{
    if (!element.hasAttribute(attribute))
        return std::nullopt;
    return element.attribute(attribute).toInt(nullptr, 10);
}

// A hexadecimal attribute (an address) when the element has it; text that
// is not hexadecimal gives 0.
std::optional<int> hexNumber(const QDomElement &element, const QString &attribute)
{
    if (!element.hasAttribute(attribute))
        return std::nullopt;
    return element.attribute(attribute).toInt(nullptr, 16);
}

// A byte written as hexadecimal digits; -1 when it is not one.
int hexByte(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok && value >= 0 && value <= 0xFF ? value : -1;
}

// Eight bit names from bit 7 down to bit 0; "-" and missing names are none.
std::array<QString, 8> bitNames(const QString &text)
{
    std::array<QString, 8> names;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int p = 0; p < 8 && p < words.size(); ++p) {
        if (words.at(p) != QLatin1String("-"))
            names[size_t(7 - p)] = words.at(p);
    }
    return names;
}

// The catalogue's own texts are Japanese; a user's device.xml may hold any,
// and a text without a row in the translation catalogue stays as written.
QString catalogueText(const QString &text)
{
    return QCoreApplication::translate("DeviceCatalogue", text.toUtf8().constData());
}

bool byteMatches(const QString &pattern, unsigned char value)
{
    for (int p = 0; p < 8; ++p) {
        const bool set = value >> (7 - p) & 1;
        const QChar c = pattern.at(p);
        if ((c == QLatin1Char('0') && set) || (c == QLatin1Char('1') && !set))
            return false;
    }
    return true;
}

bool patternMatches(const QString &pattern, const DeviceCatalogue::FuseBits &bits, int group)
{
    for (int p = 0; p < 8; ++p) {
        const bool set = bits[size_t(group * 8 + 7 - p)];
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
        entries.clear();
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
    entries.clear();
    QDomDocument document;
    const bool parsed = document.setContent(device, errorMsg, errorLine, errorColumn);
    const QDomElement root = document.documentElement();
    // What the parser read before an error stands, as the document holds it.
    if (root.tagName() == avrDevicesTag) {
        for (QDomElement e = root.firstChildElement(deviceTag); !e.isNull();
             e = e.nextSiblingElement(deviceTag))
            entries.append(parseDevice(e));
    }
    if (!parsed)
        return false;
    if (root.tagName() != avrDevicesTag) {
        // Well-formed but not a catalogue: the parser has no line to give.
        if (errorMsg)
            *errorMsg = tr("tr_err_noavrdevices");
        return false;
    }
    return true;
}

DeviceCatalogue::Entry DeviceCatalogue::parseDevice(const QDomElement &device)
{
    Entry entry;
    entry.name = device.attribute(QStringLiteral("name"));
    entry.signature = device.attribute(QStringLiteral("signature"));
    entry.base = device.attribute(QStringLiteral("base"));
    if (device.hasAttribute(QStringLiteral("aliases")))
        entry.aliases =
            device.attribute(QStringLiteral("aliases")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (device.hasAttribute(QStringLiteral("fusebytes"))) {
        QVector<int> groups;
        for (const QString &word : device.attribute(QStringLiteral("fusebytes")).split(QLatin1Char(' '))) {
            const int group = fuseGroup(word);
            if (group >= 0 && !groups.contains(group))
                groups.append(group);
        }
        std::sort(groups.begin(), groups.end());
        entry.fuseGroups = groups;
    }

    const QString pageSize = QStringLiteral("pagesize");
    const QString pageCount = QStringLiteral("npages");
    const QString wait = QStringLiteral("wait");
    const QDomElement flash = device.firstChildElement(QStringLiteral("flash"));
    if (!flash.isNull()) {
        entry.flashPageSize = number(flash, pageSize);
        entry.flashPageCount = number(flash, pageCount);
        entry.flashWait = number(flash, wait);
    }
    const QDomElement eeprom = device.firstChildElement(QStringLiteral("eeprom"));
    if (!eeprom.isNull()) {
        entry.eepromPageSize = number(eeprom, pageSize);
        entry.eepromPageCount = number(eeprom, pageCount);
        entry.eepromWait = number(eeprom, wait);
        if (eeprom.hasAttribute(QStringLiteral("mode")))
            entry.eepromByteMode = eeprom.attribute(QStringLiteral("mode")) == QLatin1String("byte");
    }
    const QDomElement erase = device.firstChildElement(QStringLiteral("erase"));
    if (!erase.isNull())
        entry.eraseWait = number(erase, wait);
    const QDomElement calibration = device.firstChildElement(QStringLiteral("calibration"));
    if (!calibration.isNull())
        entry.calibrationBytes = number(calibration, QStringLiteral("bytes"));

    for (QDomElement fuse = device.firstChildElement(QStringLiteral("fuse")); !fuse.isNull();
         fuse = fuse.nextSiblingElement(QStringLiteral("fuse"))) {
        const int group = fuseGroup(fuse.attribute(QStringLiteral("name")));
        if (group < 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            const QString attribute = QStringLiteral("bit") + QString::number(bit);
            if (fuse.hasAttribute(attribute))
                entry.fuseBitText[group * 8 + bit] = fuse.attribute(attribute);
        }
        if (fuse.hasAttribute(QStringLiteral("names"))) {
            const std::array<QString, 8> names = bitNames(fuse.attribute(QStringLiteral("names")));
            for (int bit = 0; bit < 8; ++bit)
                entry.fuseBitName[group * 8 + bit] = names[size_t(bit)];
        }
        if (fuse.hasAttribute(QStringLiteral("default")))
            entry.fuseDefault[group] = hexByte(fuse.attribute(QStringLiteral("default")));
    }
    if (device.hasAttribute(QStringLiteral("interface")))
        entry.programmingInterface = device.attribute(QStringLiteral("interface")) == QLatin1String("updi")
                                         ? DeviceInfo::Interface::Updi
                                         : DeviceInfo::Interface::Isp;
    const QDomElement updi = device.firstChildElement(QStringLiteral("updi"));
    if (!updi.isNull()) {
        entry.nvmVersion = number(updi, QStringLiteral("nvm"));
        entry.flashBase = hexNumber(updi, QStringLiteral("flash"));
        entry.eepromBase = hexNumber(updi, QStringLiteral("eeprom"));
        entry.fuseBase = hexNumber(updi, QStringLiteral("fuse"));
        entry.lockBase = hexNumber(updi, QStringLiteral("lock"));
        entry.sigrowBase = hexNumber(updi, QStringLiteral("sigrow"));
        entry.userRowBase = hexNumber(updi, QStringLiteral("userrow"));
        entry.sectionBlockSize = number(updi, QStringLiteral("block"));
    }
    QVector<DeviceInfo::ConfigByte> configBytes;
    for (QDomElement config = device.firstChildElement(QStringLiteral("config")); !config.isNull();
         config = config.nextSiblingElement(QStringLiteral("config"))) {
        DeviceInfo::ConfigByte byte;
        byte.name = config.attribute(QStringLiteral("name"));
        byte.offset = number(config, QStringLiteral("offset")).value_or(0);
        byte.defaultValue = config.hasAttribute(QStringLiteral("default"))
                                ? hexByte(config.attribute(QStringLiteral("default")))
                                : -1;
        byte.text = config.attribute(QStringLiteral("text"));
        configBytes.append(byte);
    }
    if (!configBytes.isEmpty())
        entry.configBytes = configBytes;
    const QDomElement lock = device.firstChildElement(QStringLiteral("lock"));
    if (!lock.isNull()) {
        LockData data;
        data.defaultValue = hexByte(lock.attribute(QStringLiteral("default")));
        data.names = bitNames(lock.attribute(QStringLiteral("names")));
        for (int bit = 0; bit < 8; ++bit) {
            const QString attribute = QStringLiteral("bit") + QString::number(bit);
            if (lock.hasAttribute(attribute))
                data.texts[bit] = lock.attribute(attribute);
        }
        entry.lock = data;
    }

    // Rules in document order, whatever else stands between them.
    for (QDomElement rule = device.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement()) {
        const bool isWarning = rule.tagName() == QLatin1String("warning");
        if (!isWarning && rule.tagName() != QLatin1String("error"))
            continue;
        const QString pattern = rule.attribute(QStringLiteral("pattern"));
        if (rule.hasAttribute(QStringLiteral("config"))) {
            if (pattern.size() == 8)
                entry.rules.append({isWarning, -1, pattern, rule.attribute(QStringLiteral("message")),
                                    rule.attribute(QStringLiteral("config"))});
            continue;
        }
        const int group = fuseGroup(rule.attribute(QStringLiteral("fuse")));
        // A pattern that is not 8 characters, or names no fuse byte, never matches.
        if (pattern.size() != 8 || group < 0)
            continue;
        entry.rules.append({isWarning, group, pattern, rule.attribute(QStringLiteral("message")), QString()});
    }
    return entry;
}

const DeviceCatalogue::Entry *DeviceCatalogue::find(QString Entry::*field, const QString &value) const
{
    for (const Entry &entry : entries) {
        if (entry.*field == value)
            return &entry;
    }
    return nullptr;
}

void DeviceCatalogue::apply(const Entry &entry, DeviceInfo *info)
{
    auto set = [](const std::optional<int> &value, int *field) {
        if (value)
            *field = *value;
    };
    set(entry.flashPageSize, &info->flashPageSize);
    set(entry.flashPageCount, &info->flashPageCount);
    set(entry.flashWait, &info->flashWaitMs);
    set(entry.eepromPageSize, &info->eepromPageSize);
    set(entry.eepromPageCount, &info->eepromPageCount);
    set(entry.eepromWait, &info->eepromWaitMs);
    set(entry.eraseWait, &info->eraseWaitMs);
    set(entry.calibrationBytes, &info->calibrationBytes);
    if (entry.eepromByteMode)
        info->eepromByteMode = *entry.eepromByteMode;
    if (entry.fuseGroups)
        info->fuseGroups = *entry.fuseGroups;
    for (auto it = entry.fuseBitText.cbegin(); it != entry.fuseBitText.cend(); ++it)
        info->fuseBitText[size_t(it.key())] = catalogueText(it.value());
    for (auto it = entry.fuseBitName.cbegin(); it != entry.fuseBitName.cend(); ++it)
        info->fuseBitName[size_t(it.key())] = it.value();
    for (auto it = entry.fuseDefault.cbegin(); it != entry.fuseDefault.cend(); ++it)
        info->fuseDefault[size_t(it.key())] = it.value();
    if (entry.programmingInterface)
        info->programmingInterface = *entry.programmingInterface;
    set(entry.nvmVersion, &info->nvmVersion);
    set(entry.flashBase, &info->flashBase);
    set(entry.eepromBase, &info->eepromBase);
    set(entry.fuseBase, &info->fuseBase);
    set(entry.lockBase, &info->lockBase);
    set(entry.sigrowBase, &info->sigrowBase);
    set(entry.userRowBase, &info->userRowBase);
    set(entry.sectionBlockSize, &info->sectionBlockSize);
    if (entry.configBytes) {
        info->configBytes = *entry.configBytes;
        for (DeviceInfo::ConfigByte &byte : info->configBytes) {
            if (!byte.text.isEmpty())
                byte.text = catalogueText(byte.text);
        }
    }
    if (entry.lock) {
        info->hasLockBits = true;
        info->lockDefault = entry.lock->defaultValue;
        info->lockBitName = entry.lock->names;
        for (auto it = entry.lock->texts.cbegin(); it != entry.lock->texts.cend(); ++it)
            info->lockBitText[size_t(it.key())] = catalogueText(it.value());
    }
}

QStringList DeviceCatalogue::deviceList() const
{
    QStringList list;
    for (const Entry &entry : entries) {
        if (!entry.signature.isEmpty())
            list << entry.name << entry.signature;
    }
    return list;
}

bool DeviceCatalogue::readDevice(const QString &name, DeviceInfo *info) const
{
    const Entry *entry = find(&Entry::name, name);
    if (!entry)
        return false;
    info->name = name;
    info->signature = entry->signature;
    apply(*entry, info);
    return true;
}

bool DeviceCatalogue::findBySignature(const QString &signature, DeviceInfo *info) const
{
    *info = DeviceInfo();
    const Entry *entry = find(&Entry::signature, signature);
    if (!entry)
        return false;
    if (!entry->base.isEmpty())
        readDevice(entry->base, info);
    const bool found = readDevice(entry->name, info);
    // Other names of the same silicon belong to the device, not to its base.
    info->aliases = entry->aliases.value_or(QStringList());
    return found;
}

bool DeviceCatalogue::findByName(const QString &name, DeviceInfo *info) const
{
    for (const Entry &entry : entries) {
        if (entry.signature.isEmpty())
            continue;
        bool named = PartId::names(name, entry.name);
        for (const QString &alias : entry.aliases.value_or(QStringList()))
            named = named || alias.compare(name, Qt::CaseInsensitive) == 0;
        // By signature, so that a device built on a base gets the base's data.
        if (named)
            return findBySignature(entry.signature, info);
    }
    return false;
}

QVector<DeviceInfo> DeviceCatalogue::devices() const
{
    QVector<DeviceInfo> list;
    for (const Entry &entry : entries) {
        DeviceInfo info;
        if (!entry.signature.isEmpty() && findBySignature(entry.signature, &info))
            list.append(info);
    }
    return list;
}

int DeviceCatalogue::checkFuses(const QString &signature, const FuseBits &bits, QString *message) const
{
    const Entry *entry = find(&Entry::signature, signature);
    if (!entry) {
        *message = tr("%1に一致するデバイスが見つかりません。").arg(signature);
        return -1;
    }
    for (const Rule &rule : entry->rules) {
        if (rule.group < 0 || !patternMatches(rule.pattern, bits, rule.group))
            continue;
        *message = catalogueText(rule.message);
        return rule.warning ? 0 : -1;
    }
    return 1;
}

int DeviceCatalogue::judgeFuses(const QString &signature, const FuseBits &bits, QStringList *messages) const
{
    const Entry *entry = find(&Entry::signature, signature);
    if (!entry) {
        *messages = QStringList{tr("%1に一致するデバイスが見つかりません。").arg(signature)};
        return -1;
    }
    return judge(
        *entry,
        [&](const Rule &rule) { return rule.group >= 0 && patternMatches(rule.pattern, bits, rule.group); },
        messages);
}

int DeviceCatalogue::judgeConfig(const QString &signature, const QByteArray &values,
                                 QStringList *messages) const
{
    const Entry *entry = find(&Entry::signature, signature);
    DeviceInfo device;
    if (!entry || !findBySignature(signature, &device)) {
        *messages = QStringList{tr("%1に一致するデバイスが見つかりません。").arg(signature)};
        return -1;
    }
    return judge(
        *entry,
        [&](const Rule &rule) {
            const int index = rule.config.isEmpty() ? -1 : device.configByteIndex(rule.config);
            return index >= 0 && index < values.size() && byteMatches(rule.pattern, uchar(values.at(index)));
        },
        messages);
}

int DeviceCatalogue::judge(const Entry &entry, const std::function<bool(const Rule &)> &applies,
                           QStringList *messages) const
{
    QStringList warnings;
    for (const Rule &rule : entry.rules) {
        if (!applies(rule))
            continue;
        if (!rule.warning) {
            *messages = QStringList{catalogueText(rule.message)};
            return -1;
        }
        warnings << catalogueText(rule.message);
    }
    if (warnings.isEmpty())
        return 1;
    *messages = warnings;
    return 0;
}
