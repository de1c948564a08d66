// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rate a peer set on its side of the pseudo-terminal whose master side
// is open as master; 0 when it cannot be told.
int peerRate(int master);
