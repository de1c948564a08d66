// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bridge's command codes: a frame whose first byte is `bridge` is a
// command for the bridge itself, any other an instruction it passes to the
// target.
constexpr unsigned char bridge = 0xFF;
constexpr unsigned char cmdSetTargetState = 0x06;
constexpr unsigned char cmdSetPinLevels = 0x0A;
constexpr unsigned char cmdSetPinDirections = 0x0C;
constexpr unsigned char cmdReadPins = 0x0E;
constexpr unsigned char cmdBridgeVersion = 0x14;
constexpr unsigned char cmdSetBlockSize = 0xCE;
constexpr unsigned char cmdSendChar = 0xF1;
constexpr unsigned char cmdReceivedChar = 0xF2;
