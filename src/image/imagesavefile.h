// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

// The file a memory read back is saved into. open() creates it beside the
// target at once, so a path that cannot be written is refused before the
// chip is read; the file at the path is replaced only by commit(), so a read
// that fails leaves an existing file as it was.
class ImageSaveFile
{
public:
    enum Format { IntelHex, Binary, Srec };

    ImageSaveFile();
    ~ImageSaveFile();

    // "hex", "bin" or "srec"; false for any other word.
    static bool formatByName(const QString &name, Format *format);

    // False with errorString() when the file cannot be created.
    bool open(const QString &path);
    // Writes the image in the format and replaces the file; false with errorString().
    bool commit(const QByteArray &image, Format format);
    // Drops what was prepared; the file at the path stays as it was.
    void cancel();
    // The system's reason of the last failure.
    QString errorString() const { return reason; }

private:
    std::unique_ptr<QSaveFile> file;
    QString reason;
};
