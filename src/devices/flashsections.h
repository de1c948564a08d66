// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceinfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

// The flash sections a UPDI chip's BOOTEND and APPEND (BOOTSIZE and CODESIZE
// on the Dx and Ex families) make: the boot section from address 0, the
// application code after it, the application data at the end. KIPLO writes
// an image from address 0, so the questions are asked before a change that
// leaves such an image out of place:
// - the boot section ends inside the image: the image's start becomes boot
//   code and the application section starts part-way through it;
// - the application data section starts inside the image: the image's end
//   lands in the section meant for data, which the application may rewrite
//   and the CRC of the code sections leaves out.
// Without an image (imageEnd 0) a typical one is assumed: an application
// from address 0 over the whole flash, so any boot or data section is asked
// about, unless the chip already holds the same value (current).
class FlashSections
{
    Q_DECLARE_TR_FUNCTIONS(FlashSections)

public:
    // wanted, current: one byte per configuration byte (current empty when
    // the chip's values are unknown). imageEnd: the address after the image's
    // last byte, 0 when there is no image. The questions to ask, none when
    // the change is safe.
    static QStringList questions(const DeviceInfo &device, const QByteArray &wanted,
                                 const QByteArray &current, int imageEnd);
};
