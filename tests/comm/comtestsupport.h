// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bridgemethod.h"
#include "comthread.h"
#include "deviceinfo.h"
#include "serialport.h"
#include "simulator.h"

#include <QByteArray>
#include <QList>
#include <vector>

// ComThread with its state, and the bridge method's protocol, opened up for the tests.
class TestableComThread : public ComThread
{
public:
    using ComThread::errorString;
    using ComThread::jobType;
    using ComThread::monitorRunning;
    using ComThread::mutex;
    using ComThread::openLine;
    using ComThread::protocol;
    using ComThread::sendQueue;
    using ComThread::synchMode;

    // The method of a port opened in the asynchronous method.
    BridgeMethod &bridge() const { return *dynamic_cast<BridgeMethod *>(protocol()); }
};

inline DeviceInfo simDeviceInfo(const Simulator &sim)
{
    DeviceInfo info;
    info.name = QString::fromStdString(sim.chipName());
    info.flashPageSize = sim.flashPageSize();
    info.flashPageCount = sim.flashSize() / sim.flashPageSize();
    info.eepromPageSize = sim.eepromPageSize();
    info.eepromPageCount = sim.eepromSize() / sim.eepromPageSize();
    return info;
}

// The frames the PC wrote since the last clearLog(), filler frames left out.
inline QList<QByteArray> commandFrames(const Simulator &sim)
{
    const std::vector<uint8_t> bytes = sim.writtenBytes();
    QList<QByteArray> frames;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const QByteArray frame(reinterpret_cast<const char *>(bytes.data() + i), 4);
        if (frame != QByteArray("\xFF\xFF\xCC\xAA", 4))
            frames << frame;
    }
    return frames;
}

// A simulated memory as bytes, and bytes as a memory for the simulator.
inline QByteArray toBytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

inline std::vector<uint8_t> bytesOf(const QByteArray &image)
{
    return std::vector<uint8_t>(image.begin(), image.end());
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
