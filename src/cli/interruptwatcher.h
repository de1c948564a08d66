// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns Ctrl-C (and SIGTERM) into a signal on the event loop of the thread
// it lives in while it exists, so that a running target or transfer can be
// stopped cleanly. Several may live at once (one per board of a run on many
// ports): each hears the interrupt. The previous handling is restored when
// the last one goes.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

signals:
    void interrupted();

private:
    void drain();

    QSocketNotifier *notifier = nullptr;
    int fds[2] = {-1, -1};
    int slot = -1;
};
