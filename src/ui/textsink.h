// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Where the console's send line hands its bytes: the communication thread's
// monitor job in the program, a fake in the tests.
class TextSink
{
public:
    virtual ~TextSink() = default;
    // Queues bytes for the target; false when they were refused.
    virtual bool sendText(const QByteArray &bytes) = 0;
    // Why the last operation failed.
    virtual QString lastErrorText() const = 0;
};
