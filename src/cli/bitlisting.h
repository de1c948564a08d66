// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>

// How kiplo-cli shows a fuse or lock byte: "CAPTION 0xVV", then one line per
// bit from bit 7 down, "  bitN V TEXT". A bit's text is its description, or
// its name where it has none. namedOnly: bits without a name are left out.
QStringList bitListing(const QString &caption, int value, const std::array<QString, 8> &texts,
                       const std::array<QString, 8> &names, bool namedOnly);
