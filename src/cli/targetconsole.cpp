// SPDX-License-Identifier: GPL-3.0-or-later
#include "targetconsole.h"

#include "inputreader.h"
#include "interruptwatcher.h"
#include "programmingsession.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// After the end of input, the target's last answers still come in: the run
// ends once the line has been quiet this long.
constexpr int lingerMs = 500;
// The send queue is full: try again after the monitor's next pass has taken it.
constexpr int pumpRetryMs = 20;
constexpr int inputChunk = 1024;

} // namespace

TargetConsole::TargetConsole(ProgrammingSession *session, QIODevice *in, const QByteArray &newlineCode,
                             QObject *parent)
    : QObject(parent), session(session), in(in), newlineCode(newlineCode), pumpTimer(new QTimer(this)),
      lingerTimer(new QTimer(this))
{
    pumpTimer->setSingleShot(true);
    connect(pumpTimer, &QTimer::timeout, this, &TargetConsole::pumpInput);
    lingerTimer->setSingleShot(true);
    lingerTimer->setInterval(lingerMs);
    connect(lingerTimer, &QTimer::timeout, this, &TargetConsole::stop);
}

bool TargetConsole::run()
{
    InterruptWatcher interrupts;
    connect(&interrupts, &InterruptWatcher::interrupted, this, &TargetConsole::stop);
    InputReader reader(in);
    connect(&reader, &InputReader::received, this, &TargetConsole::sendInput);
    connect(&reader, &InputReader::ended, this, [this] {
        inputEnded = true;
        pumpInput();
    });
    QEventLoop loop;
    bool ok = false;
    connect(session, &ProgrammingSession::targetStopped, &loop, [&](bool clean) {
        ok = clean;
        loop.quit();
    });
    // From reset, so that the program is seen from its first byte even when
    // the target was already running; a chip that refuses programming mode
    // has been reset all the same.
    if (!session->startTarget(true))
        return false;
    reader.start();
    loop.exec();
    return ok;
}

void TargetConsole::received(int bytes)
{
    receivedBytes += bytes;
    if (lingerTimer->isActive())
        lingerTimer->start();
}

void TargetConsole::sendInput(const QByteArray &bytes)
{
    QByteArray text = bytes;
    if (newlineCode != "\n")
        text.replace('\n', newlineCode);
    pendingInput.append(text);
    pumpInput();
}

void TargetConsole::pumpInput()
{
    while (!pendingInput.isEmpty() && !stopping && session->isTargetRunning()) {
        const QByteArray chunk = pendingInput.left(inputChunk);
        if (!session->sendText(chunk)) {
            pumpTimer->start(pumpRetryMs);
            return;
        }
        sent += chunk.size();
        pendingInput.remove(0, chunk.size());
    }
    if (inputEnded && pendingInput.isEmpty() && !stopping)
        lingerTimer->start();
}

void TargetConsole::stop()
{
    if (stopping)
        return;
    stopping = true;
    pumpTimer->stop();
    lingerTimer->stop();
    // The job posts its finishing event before it ends; the run loop quits on it.
    session->stopTarget();
}
