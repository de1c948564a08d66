// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// size bytes of noise, the same for the same seed.
QByteArray randomImage(int size, quint32 seed);
