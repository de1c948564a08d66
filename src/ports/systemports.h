// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "portinfo.h"

#include <QVector>

// The serial ports the system lists now, with their USB identities; one
// implementation per platform, chosen by the build.
QVector<PortInfo> systemSerialPorts();
