// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDockWidget>

class MemoryView;
class ProgrammingSession;

// The window's memory view in a dock: after each transfer it shows what the
// session has: the memory just read, the image just written, or the image a
// verification found different, with the differing bytes highlighted.
class MemoryDock : public QDockWidget
{
    Q_OBJECT

public:
    MemoryDock(ProgrammingSession *session, QWidget *parent);

private:
    // A transfer has ended: shows what it leaves to see. A failed
    // verification brings the dock into view.
    void transferEnded(bool ok);

    ProgrammingSession *session;
    MemoryView *memoryView;
};
