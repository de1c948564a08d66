// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

class QIODevice;
class QSocketNotifier;

// Delivers what arrives on an input device without blocking the event loop.
// A file device with a descriptor (standard input) is watched by descriptor;
// any other device (a buffer, a process) through its own signals.
class InputReader : public QObject
{
    Q_OBJECT

public:
    explicit InputReader(QIODevice *input, QObject *parent = nullptr);

    void start();

signals:
    void received(const QByteArray &bytes);
    void ended();

private:
    void readDescriptor();
    void readDevice();
    void end();

    QIODevice *input;
    QSocketNotifier *notifier = nullptr;
    bool done = false;
};
