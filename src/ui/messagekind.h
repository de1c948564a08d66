// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kind of a console message; it picks the colour and the check box that
// shows or hides it.
enum MessageKind : int { SentEcho = 1, Received = 2, AppMessage = 3, Error = 4 };
