#pragma once

#include <QObject>

class QSocketNotifier;

// Turns Ctrl-C (and SIGTERM) into a signal on the event loop while it exists,
// so that a running target can be stopped cleanly; the previous handling is
// restored when it goes. One at a time.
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
};
