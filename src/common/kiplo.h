#pragma once

#include <QLatin1String>
#include <QString>

// Values and names that the whole program shares, so that the settings, the
// dialog, the communication thread, the window and kiplo-cli speak of them
// in one way.

// How the target is reached (setting "synchmode"): through the bridge, or by
// clocking the instructions over the port's modem lines.
struct SynchMode {
    enum : int { Async = 1, Spi = 2 };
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

// The keys of the settings record, group "config" of kiplo.ini.
namespace SettingsKey {
constexpr QLatin1String connectOnBoot("connectonboot");
constexpr QLatin1String pipeName("pipename");
constexpr QLatin1String tcpPort("tcpport");
constexpr QLatin1String synchMode("synchmode");
constexpr QLatin1String comPort("comport");
constexpr QLatin1String baudRate("baudrate");
constexpr QLatin1String spiDelay("spidelay");
constexpr QLatin1String targetIf("targetif");
constexpr QLatin1String pinReadInterval("pinreadinterval");
constexpr QLatin1String newlineCode("newlinecode");
constexpr QLatin1String execTargetAfterWriting("exectargetafterwriting");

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
