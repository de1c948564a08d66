// SPDX-License-Identifier: GPL-3.0-or-later
#include "inputreader.h"

#include <QFileDevice>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

InputReader::InputReader(QIODevice *input, QObject *parent) : QObject(parent), input(input) {}

void InputReader::start()
{
    const auto *file = qobject_cast<QFileDevice *>(input);
    const int fd = file ? file->handle() : -1;
    if (fd >= 0) {
#ifdef Q_OS_WIN
        // Windows tells nothing about a console or pipe becoming readable: a
        // thread blocks in the read and hands each piece over through a relay
        // of its own, so that a session ending with input still open (the
        // thread left blocked until the process ends) only cuts the relay's
        // queued connections.
        auto *relay = new InputReader(nullptr, nullptr);
        connect(relay, &InputReader::received, this, &InputReader::received, Qt::QueuedConnection);
        connect(relay, &InputReader::ended, this, &InputReader::end, Qt::QueuedConnection);
        QThread *thread = QThread::create([relay, fd] {
            char buffer[4096];
            int n;
            while ((n = ::_read(fd, buffer, sizeof buffer)) > 0)
                emit relay->received(QByteArray(buffer, n));
            emit relay->ended();
        });
        connect(thread, &QThread::finished, relay, &QObject::deleteLater);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
#else
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &InputReader::readDescriptor);
#endif
        return;
    }
    connect(input, &QIODevice::readyRead, this, &InputReader::readDevice);
    connect(input, &QIODevice::readChannelFinished, this, [this] {
        readDevice();
        end();
    });
    // What the device already holds is not announced by readyRead.
    QTimer::singleShot(0, this, &InputReader::readDevice);
}

void InputReader::readDescriptor()
{
#ifndef Q_OS_WIN
    char buffer[4096];
    const ssize_t n = ::read(int(notifier->socket()), buffer, sizeof buffer);
    if (n > 0)
        emit received(QByteArray(buffer, int(n)));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        end();
#endif
}

void InputReader::readDevice()
{
    if (done)
        return;
    const QByteArray bytes = input->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
    // A buffer or file ends where its data end; a stream when it is closed or
    // its read channel finishes.
    if (input->isSequential() ? !input->isOpen() : input->atEnd())
        end();
}

void InputReader::end()
{
    if (done)
        return;
    done = true;
    if (notifier)
        notifier->setEnabled(false);
    emit ended();
}
