// SPDX-License-Identifier: GPL-3.0-or-later
#include "srecoracle.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

bool runSrecCat(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(QStringLiteral("srec_cat"), arguments);
    if (!process.waitForFinished(60000)) {
        *error = QStringLiteral("srec_cat did not run (install srecord): ") + process.errorString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool toBinary(const QString &path, const QString &format, QByteArray *image, QString *error)
{
    QTemporaryDir dir;
    const QString binPath = dir.filePath(QStringLiteral("image.bin"));
    if (!runSrecCat({path, format, QStringLiteral("-o"), binPath, QStringLiteral("-Binary")}, error))
        return false;
    QFile bin(binPath);
    if (!bin.open(QIODevice::ReadOnly)) {
        *image = QByteArray(); // srec_cat writes no file for an empty image
        return true;
    }
    *image = bin.readAll();
    return true;
}

} // namespace

bool SrecOracle::available()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

bool SrecOracle::hexToBinary(const QString &hexPath, QByteArray *image, QString *error)
{
    return toBinary(hexPath, QStringLiteral("-Intel"), image, error);
}

bool SrecOracle::srecToBinary(const QString &srecPath, QByteArray *image, QString *error)
{
    return toBinary(srecPath, QStringLiteral("-Motorola"), image, error);
}

bool SrecOracle::binaryToHex(const QByteArray &image, const QString &hexPath, QString *error)
{
    QTemporaryDir dir;
    const QString binPath = dir.filePath(QStringLiteral("image.bin"));
    QFile bin(binPath);
    if (!bin.open(QIODevice::WriteOnly) || bin.write(image) != image.size()) {
        *error = bin.errorString();
        return false;
    }
    bin.close();
    return runSrecCat(
        {binPath, QStringLiteral("-Binary"), QStringLiteral("-o"), hexPath, QStringLiteral("-Intel")}, error);
}
