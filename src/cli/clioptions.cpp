// SPDX-License-Identifier: GPL-3.0-or-later
#include "clioptions.h"

#include "configstore.h"
#include "kiplo.h"
#include "languagechoice.h"
#include "methodtable.h"
#include "portlist.h"
#include "programmingsession.h"
#include "versiontext.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

struct CommandShape {
    const char *name;
    int minWords;
    int maxWords;
};

// Words after the command name that each command takes.
const CommandShape commandShapes[] = {
    {"info", 0, 0},  {"write", 1, 1}, {"verify", 1, 1}, {"read", 2, 2},  {"fuses", 1, 4},   {"lock", 1, 2},
    {"erase", 0, 0}, {"reset", 0, 0}, {"run", 0, 0},    {"ports", 0, 0}, {"devices", 0, 0},
};

bool parseFuseByte(const QString &text, unsigned char *value)
{
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 2 || number > 0xFF)
        return false;
    *value = static_cast<unsigned char>(number);
    return true;
}

bool parseNumber(const QString &text, int minimum, int maximum, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

QString commandHelp()
{
    return CliOptions::tr(
        "\nCommands:\n"
        "  info                     bridge version, signature and device geometry\n"
        "  write FLASH [--eeprom FILE] [--verify]\n"
        "                           erase, write and optionally verify\n"
        "  verify FLASH [--eeprom FILE]\n"
        "                           read back and compare only\n"
        "  read flash|eeprom OUT [--format hex|bin|srec]\n"
        "                           read a memory and save it as Intel HEX (hex,\n"
        "                           the default), raw bytes (bin) or S-records (srec)\n"
        "  fuses read               show the chip's fuse bytes bit by bit\n"
        "  fuses write LOW [HIGH [EXT]]\n"
        "                           write the chip's fuse bytes (hex, 0x62 or 62)\n"
        "  lock read | lock write BYTE\n"
        "                           read or write the lock byte (hex)\n"
        "  erase                    Chip Erase on its own\n"
        "  reset                    reset the target into programming mode\n"
        "  run                      run the target; standard input and output are\n"
        "                           joined to its serial line until end of input\n"
        "  ports [--sim]            list the ports to choose from (--sim: the simulated ones)\n"
        "  devices                  list the chips of the catalogue\n"
        "\nExit status: 0 success, 1 failed operation, 2 bad usage.\n");
}

// The command and its words; fuses write also parses the three bytes.
bool checkCommand(const QStringList &words, CliOptions *options, QString *error)
{
    if (words.isEmpty()) {
        *error = CliOptions::tr("no command given");
        return false;
    }
    options->command = words.first();
    options->arguments = words.mid(1);
    const int count = options->arguments.size();
    const CommandShape *shape = nullptr;
    for (const CommandShape &s : commandShapes) {
        if (options->command == QLatin1String(s.name))
            shape = &s;
    }
    if (!shape) {
        *error = CliOptions::tr("unknown command: %1").arg(options->command);
        return false;
    }
    if (count < shape->minWords || count > shape->maxWords) {
        *error = CliOptions::tr("wrong number of arguments for %1").arg(options->command);
        return false;
    }
    if (options->command == QLatin1String("read")) {
        const QString memory = options->arguments.first();
        if (memory != QLatin1String("flash") && memory != QLatin1String("eeprom")) {
            *error = CliOptions::tr("read takes flash or eeprom, not %1").arg(memory);
            return false;
        }
    }
    if (options->command == QLatin1String("fuses")) {
        const QString action = options->arguments.first();
        if (action == QLatin1String("read") && count == 1)
            return true;
        if (action != QLatin1String("write") || count < 2) {
            *error = CliOptions::tr("use: fuses read | fuses write LOW [HIGH [EXT]]");
            return false;
        }
        options->fuseCount = count - 1;
        for (int i = 0; i < options->fuseCount; ++i) {
            if (!parseFuseByte(options->arguments.at(i + 1), &options->fuses[i])) {
                *error = CliOptions::tr("not a hex byte: %1").arg(options->arguments.at(i + 1));
                return false;
            }
        }
    }
    if (options->command == QLatin1String("lock")) {
        const QString action = options->arguments.first();
        if (action == QLatin1String("read") && count == 1)
            return true;
        if (action != QLatin1String("write") || count != 2) {
            *error = CliOptions::tr("use: lock read | lock write BYTE");
            return false;
        }
        if (!parseFuseByte(options->arguments.at(1), &options->lockBits)) {
            *error = CliOptions::tr("not a hex byte: %1").arg(options->arguments.at(1));
            return false;
        }
    }
    return true;
}

} // namespace

CliOptions::ParseResult CliOptions::parse(const QStringList &args, CliOptions *options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(tr("KIPLO command-line programmer for AVR microcontrollers"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, tr("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), tr("Show the version."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  tr("Serial port (SIM, SIM:<chip>, COM3, /dev/ttyUSB0)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption ports(QStringLiteral("ports"),
                                   tr("Several serial ports, separated by commas: every port is programmed "
                                      "at the same time (also --port given more than once)."),
                                   QStringLiteral("LIST"));
    // The methods and their variants as the table has them.
    QStringList methodWords;
    QStringList variantWords;
    QStringList variantNames;
    for (const MethodInfo &row : MethodTable::methods()) {
        methodWords << QStringLiteral("%1 (%2)").arg(QLatin1String(row.name), MethodTable::label(row));
        const QStringList variants = MethodTable::variantNames(row.mode);
        if (!variants.isEmpty())
            variantWords << QStringLiteral("%1: %2").arg(QLatin1String(row.name),
                                                         variants.join(QLatin1Char('|')));
        variantNames << variants;
    }
    variantNames.removeDuplicates();
    const QCommandLineOption method(
        QStringLiteral("method"),
        tr("The programming method: %1.").arg(methodWords.join(QStringLiteral(", "))),
        MethodTable::names().join(QLatin1Char('|')));
    const QCommandLineOption variant(QStringLiteral("variant"),
                                     tr("The method's variant, its first when not given (%1).")
                                         .arg(variantWords.join(QStringLiteral("; "))),
                                     variantNames.join(QLatin1Char('|')));
    const QCommandLineOption stk500(
        QStringLiteral("stk500"),
        tr("What speaks STK500: the board's boot loader (default) or the ISP sketch."),
        MethodTable::variantNames(SynchMode::Stk500).join(QLatin1Char('|')));
    const QCommandLineOption baud(QStringLiteral("baud"), tr("Baud rate."), QStringLiteral("N"));
    const QCommandLineOption spiDelay(QStringLiteral("spi-delay"),
                                      tr("Microseconds after each SPI clock edge, %1 to %2.")
                                          .arg(ConfigStore::spiDelayMinimum)
                                          .arg(ConfigStore::spiDelayMaximum),
                                      QStringLiteral("US"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    tr("Device name; otherwise identified by its signature."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption ini(QStringLiteral("ini"), tr("Settings file for the defaults."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), tr("No progress and no messages but errors."));
    const QCommandLineOption json(QStringLiteral("json"), tr("One JSON object describing the result."));
    const QCommandLineOption sim(QStringLiteral("sim"), tr("ports: the simulated ports, SIM:<chip>."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     tr("Every exchange on the line in hex on standard error."));
    const QCommandLineOption eeprom(QStringLiteral("eeprom"), tr("EEPROM image (write, verify)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption verify(QStringLiteral("verify"), tr("Read back and compare (write)."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    tr("File format of read: hex (default), bin or srec."),
                                    QStringLiteral("hex|bin|srec"));
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 tr("Write fuses despite a warning rule, or lock bits that restrict."));
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        tr("Language of the messages, ja or en; otherwise the setting, else the system's."),
        QStringLiteral("ja|en"));
    parser.addOptions({help, version, port, ports,   method, variant, stk500, baud,   spiDelay, device,
                       ini,  quiet,   json, verbose, sim,    eeprom,  verify, format, yes,      lang});
    parser.addPositionalArgument(QStringLiteral("command"), tr("See the commands below."));

    if (!parser.parse(args)) {
        *error = parser.errorText();
        return UsageError;
    }
    if (parser.isSet(help)) {
        *error = parser.helpText() + commandHelp();
        return Help;
    }
    if (parser.isSet(version)) {
        *error = VersionText::plain();
        return Version;
    }

    if (parser.isSet(lang) && !LanguageChoice::isLanguage(parser.value(lang))) {
        *error = tr("--lang takes ja or en, not %1").arg(parser.value(lang));
        return UsageError;
    }

    QString iniPath = parser.value(ini);
    if (!iniPath.isEmpty() && !QFileInfo(iniPath).isFile()) {
        *error = tr("settings file not found: %1").arg(iniPath);
        return UsageError;
    }
    if (iniPath.isEmpty() && QFileInfo(ConfigStore::iniPath()).isFile())
        iniPath = ConfigStore::iniPath();
    ConfigData config = ConfigStore::defaults();
    bool portStored = false;
    if (!iniPath.isEmpty()) {
        QSettings settings(iniPath, QSettings::IniFormat);
        config = ConfigStore::load(settings, &options->settingsWarnings);
        portStored = ConfigStore::stores(settings, SettingsKey::comPort);
    }
    options->connection = ProgrammingSession::storedConnection(config);
    options->newlineCode = config.value(SettingsKey::newlineCode).toString().toUtf8();

    options->ports = parser.values(port);
    for (const QString &name : parser.value(ports).split(QLatin1Char(','), Qt::SkipEmptyParts))
        options->ports << name.trimmed();
    if (!options->ports.isEmpty()) {
        options->connection.port = options->ports.first();
    } else if (!portStored) {
        // Nothing chose a port: the one USB serial port there is is far likelier
        // the board than the default COM1.
        PortInfo usb;
        if (PortList::soleUsbPort(&usb)) {
            options->connection.port = usb.name;
            options->portChosen = PortList::label(usb);
        }
    }
    options->simulatedPorts = parser.isSet(sim);
    const MethodInfo *stored = MethodTable::find(options->connection.mode, options->connection.variant);
    if (parser.isSet(method)) {
        const QString name = parser.value(method);
        const MethodInfo *chosen = MethodTable::findByName(name);
        if (!chosen) {
            const QStringList names = MethodTable::names();
            *error = tr("--method takes %1 or %2, not %3")
                         .arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last(), name);
            return UsageError;
        }
        if (chosen->mode != options->connection.mode) {
            options->connection.mode = chosen->mode;
            options->connection.variant = chosen->variant;
        }
    }
    if (parser.isSet(stk500)) {
        const QString name = parser.value(stk500);
        const MethodInfo *chosen = MethodTable::findVariant(SynchMode::Stk500, name);
        if (!chosen) {
            *error = tr("--stk500 takes %1, not %2")
                         .arg(MethodTable::variantNames(SynchMode::Stk500).join(tr(" or ")), name);
            return UsageError;
        }
        if (options->connection.mode != SynchMode::Stk500) {
            *error = tr("--stk500 belongs to --method stk500");
            return UsageError;
        }
        options->connection.variant = chosen->variant;
    }
    if (parser.isSet(variant)) {
        const QString name = parser.value(variant);
        const MethodInfo *row = MethodTable::find(options->connection.mode);
        const QStringList names = MethodTable::variantNames(options->connection.mode);
        const MethodInfo *chosen = MethodTable::findVariant(options->connection.mode, name);
        if (names.isEmpty()) {
            *error = tr("--method %1 has no variants").arg(QLatin1String(row->name));
            return UsageError;
        }
        if (!chosen) {
            *error = tr("--variant takes %1 with --method %2, not %3")
                         .arg(names.join(tr(" or ")), QLatin1String(row->name), name);
            return UsageError;
        }
        options->connection.variant = chosen->variant;
    }
    // The stored rate is the stored device's (the bridge and the SPI wiring
    // share theirs): switching to or from an STK500 board here talks at the
    // chosen one's usual rate unless --baud says otherwise.
    const MethodInfo *used = MethodTable::find(options->connection.mode, options->connection.variant);
    if (MethodTable::changesRate(stored, used))
        options->connection.baudRate = used->defaultBaud;
    if (parser.isSet(baud) && !parseNumber(parser.value(baud), 1, INT_MAX, &options->connection.baudRate)) {
        *error = tr("--baud takes a positive number");
        return UsageError;
    }
    if (parser.isSet(spiDelay) &&
        !parseNumber(parser.value(spiDelay), ConfigStore::spiDelayMinimum, ConfigStore::spiDelayMaximum,
                     &options->connection.spiDelayUs)) {
        *error = tr("--spi-delay takes %1 to %2 microseconds")
                     .arg(ConfigStore::spiDelayMinimum)
                     .arg(ConfigStore::spiDelayMaximum);
        return UsageError;
    }
    options->deviceName = parser.value(device);
    options->quiet = parser.isSet(quiet);
    options->json = parser.isSet(json);
    options->verbose = parser.isSet(verbose);
    options->yes = parser.isSet(yes);
    options->verify = parser.isSet(verify);
    options->eepromFile = parser.value(eeprom);

    if (!checkCommand(parser.positionalArguments(), options, error))
        return UsageError;
    const bool image =
        options->command == QLatin1String("write") || options->command == QLatin1String("verify");
    if (parser.isSet(eeprom) && !image) {
        *error = tr("--eeprom belongs to write and verify");
        return UsageError;
    }
    if (options->verify && options->command != QLatin1String("write")) {
        *error = tr("--verify belongs to write");
        return UsageError;
    }
    if (parser.isSet(format) && options->command != QLatin1String("read")) {
        *error = tr("--format belongs to read");
        return UsageError;
    }
    if (parser.isSet(format) && !ImageSaveFile::formatByName(parser.value(format), &options->readFormat)) {
        *error = tr("--format takes hex, bin or srec, not %1").arg(parser.value(format));
        return UsageError;
    }
    // Many boards at once: the commands whose outcome each board gives alone.
    static const char *const manyPortCommands[] = {"info", "write", "verify", "fuses",
                                                   "lock", "erase", "reset"};
    const bool manyPorts = options->ports.size() > 1;
    if (manyPorts && std::none_of(std::begin(manyPortCommands), std::end(manyPortCommands),
                                  [&](const char *c) { return options->command == QLatin1String(c); })) {
        *error = tr("%1 takes one port").arg(options->command);
        return UsageError;
    }
    if (options->json && options->command == QLatin1String("run")) {
        *error = tr("--json cannot be used with run: standard output carries the target's text");
        return UsageError;
    }
    return Ok;
}

QString CliOptions::language(const QStringList &args)
{
    QString iniPath = LanguageChoice::optionValue(args, QStringLiteral("ini"));
    if (iniPath.isEmpty())
        iniPath = ConfigStore::iniPath();
    return LanguageChoice::resolve(LanguageChoice::optionValue(args, QStringLiteral("lang")),
                                   ConfigStore::languageSetting(iniPath), LanguageChoice::system());
}
