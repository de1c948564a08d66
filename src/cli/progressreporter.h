// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QIODevice;

// Shows job progress on standard error: a bar redrawn in place on a terminal,
// plain "done/total" lines at every tenth otherwise, nothing when silent.
class ProgressReporter
{
public:
    enum Style { Bar, Lines, Silent };

    ProgressReporter(QIODevice *output, Style style);

    // Bar on a terminal, Lines on anything else.
    static Style styleFor(QIODevice *output);

    void update(int done, int total);
    // Ends the current bar or series; the next update starts a new one.
    void finish();

private:
    QIODevice *output;
    Style style;
    int total = -1;
    int lastTenth = -1;
    bool open = false;
};
