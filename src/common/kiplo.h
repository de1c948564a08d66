// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1String>
#include <QString>

// Values and names that the whole program shares, so that the settings, the
// dialog, the communication thread, the window and kiplo-cli speak of them
// in one way.

// The version both programs print and the package carries.
inline const char *kiploVersion()
{
    return KIPLO_VERSION;
}

// How the target is reached (setting "synchmode"): through the bridge, by
// clocking the instructions over the port's modem lines, or through an
// Arduino board speaking STK500 version 1, STK500 version 2 (an Arduino
// Mega's boot loader or a serial ISP programmer), or the one-wire UPDI of
// the newer chips through a USB-serial adapter.
struct SynchMode {
    enum : int { Async = 1, Spi = 2, Stk500 = 3, Stk500v2 = 4, Updi = 5 };
};

// What speaks STK500 behind the port (the variant's setting, by name): the
// board's own boot loader, or a board running the ISP sketch with the chip
// on its SPI pins.
struct Stk500Variant {
    enum : int { Bootloader = 0, IspSketch = 1 };
};

// What speaks STK500 version 2 behind the port: the Arduino Mega 2560's boot
// loader, or a serial ISP programmer with the chip on its ISP pins.
struct Stk500v2Variant {
    enum : int { Bootloader = 0, Programmer = 1 };
};

// What a bridge pin does (setting "pinconf<p>0"); LinkIndicator marks the
// button that shows whether the last poll of the pins succeeded.
struct PinFunction {
    enum : int { Disabled = 0, Momentary = 1, Alternate = 2, Input = 3, LinkIndicator = 99 };
};

// A pin's state: an output's level (Low, High), an input's mode (HiZ,
// PullUp; settings "pinconf<p>1" and "pinconf<p>2"), a polled level.
struct PinState {
    enum : int { Low = 1, High = 2, HiZ = 3, PullUp = 4 };
};

// The keys of the settings record, group "config" of kiplo.ini. Not
// constexpr: QLatin1String measures its text with strlen, which clang does not
// take as a constant.
namespace SettingsKey {
inline const QLatin1String connectOnBoot("connectonboot");
inline const QLatin1String pipeName("pipename");
inline const QLatin1String tcpPort("tcpport");
inline const QLatin1String synchMode("synchmode");
// The stored method's variant, by name ("isp"); the key has its old name
// from when only the STK500 method had variants.
inline const QLatin1String variant("stk500variant");
inline const QLatin1String comPort("comport");
inline const QLatin1String baudRate("baudrate");
inline const QLatin1String spiDelay("spidelay");
inline const QLatin1String targetIf("targetif");
inline const QLatin1String pinReadInterval("pinreadinterval");
inline const QLatin1String newlineCode("newlinecode");
inline const QLatin1String execTargetAfterWriting("exectargetafterwriting");
// "auto", "ja" or "en": the language of both programs from their next start.
inline const QLatin1String language("language");

// Pin p (0 … 3) of the bridge: k = 0 its function, 1 its initial state, 2 its
// pushed state.
inline QString pinConf(int pin, int k)
{
    return QStringLiteral("pinconf%1%2").arg(pin).arg(k);
}

// The label of pin p: 0 … 3 the bridge pins, 4 DSR, 5 CTS.
inline QString pinName(int pin)
{
    return QStringLiteral("pinname%1").arg(pin);
}
} // namespace SettingsKey
