// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "comthread.h"
#include "messagekind.h"
#include "pipeserver.h"
#include "simulator.h"
#include "windowfixture.h"

#include <QLocalSocket>
#include <QPointer>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

const QString refusal = QStringLiteral("送信失敗。");

// The characters the bridge was told to pass to the target since the log was
// cleared: frames FF F1 c 00.
QByteArray sentToTarget(const Simulator &chip)
{
    const std::vector<uint8_t> sent = chip.writtenBytes();
    QByteArray text;
    for (size_t i = 0; i + 4 <= sent.size(); i += 4) {
        if (sent[i] == 0xFF && sent[i + 1] == 0xF1)
            text += char(sent[i + 2]);
    }
    return text;
}

// A client of the pipe that keeps what it receives.
struct Client {
    QLocalSocket socket;
    QByteArray received;

    bool connectTo(const QString &name)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToServer(name);
        return socket.waitForConnected(5000);
    }
    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
};

} // namespace

class TestPipe : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serverIsForTheUserOnly();
    void leftoverNameIsTakenOver();
    void runningInstanceKeepsItsName();

    void clientTalksToTheTarget_data();
    void clientTalksToTheTarget();
    void refusedWhileTargetStopped();
    void targetRunFromTheStartOption();
    void floodBeyondTheQueue();
    void secondClientReplacesTheFirst();

private:
    // The window open, its target running and its greeting arrived.
    void openWithTargetRunning();
    // Waits until the window holds the newest connection.
    void waitForClient();

    QTemporaryDir socketDir;
};

void TestPipe::initTestCase()
{
    setUpProcess();
    QVERIFY(socketDir.isValid());
}

void TestPipe::init()
{
    setUpTest();
}

void TestPipe::cleanup()
{
    tearDownTest();
}

void TestPipe::openWithTargetRunning()
{
    open();
    click(ui()->btnExecTarget);
    QTRY_VERIFY(lines(Received).join("").contains("Hello from ATmega328P"));
    sim().clearLog();
}

void TestPipe::waitForClient()
{
    QTRY_VERIFY(pipeClient() && pipeClient()->isOpen());
}

void TestPipe::serverIsForTheUserOnly()
{
    PipeServer server;
    QVERIFY(server.start(socketDir.filePath("user")));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(server.fullServerName()).permissions() & others, QFile::Permissions());
}

void TestPipe::leftoverNameIsTakenOver()
{
#ifdef Q_OS_UNIX
    // What a program that crashed leaves behind: a socket file nobody listens on.
    const QByteArray path = QFile::encodeName(socketDir.filePath("leftover"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(QFile::decodeName(path)));

    PipeServer server;
    QVERIFY(server.start(QFile::decodeName(path)));
    Client client;
    QVERIFY(client.connectTo(QFile::decodeName(path)));
    QVERIFY(server.waitForNewConnection(5000));
#else
    QSKIP("Socket files are a Unix matter");
#endif
}

void TestPipe::runningInstanceKeepsItsName()
{
    const QString name = socketDir.filePath("taken");
    PipeServer first;
    QVERIFY(first.start(name));
    // The question itself reaches the first instance as a connection.
    PipeServer second;
    QVERIFY(!second.start(name));
    QVERIFY(!second.isListening());
    while (first.hasPendingConnections())
        delete first.nextPendingConnection();

    Client client;
    QVERIFY(client.connectTo(name));
    QVERIFY(first.waitForNewConnection(5000));
}

void TestPipe::clientTalksToTheTarget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("echo");

    QTest::newRow("a word, no newline code added") << QByteArray("hello") << "hello";
    QTest::newRow("a NUL: the echo stops there, the bytes go on") << QByteArray("ab\0cd", 5) << "ab";
}

void TestPipe::clientTalksToTheTarget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, echo);
    openWithTargetRunning();
    Client client;
    QVERIFY(client.connectTo(pipeName()));
    waitForClient();

    client.write(bytes);
    QTRY_COMPARE(sentToTarget(sim()), bytes);
    QCOMPARE(lines(SentEcho), QStringList{echo});
    // The target echoes what it is sent; its text comes back to the client.
    QTRY_COMPARE(client.received, bytes);
    QCOMPARE(lines(Error), QStringList());

    // Without the newline code that ends the piece.
    client.received.clear();
    sim().targetSends({'o', 'k', '\n'});
    QTRY_COMPARE(client.received, QByteArray("ok"));
}

void TestPipe::refusedWhileTargetStopped()
{
    open();
    Client client;
    QVERIFY(client.connectTo(pipeName()));
    waitForClient();
    client.write("x");
    QTRY_COMPARE(lines(Error), QStringList{refusal});
    QCOMPARE(lines(SentEcho), QStringList{"x"});
}

void TestPipe::targetRunFromTheStartOption()
{
    // What --run does: the target runs without a click, and asking again
    // while it runs does not stop it.
    open();
    window->runTarget();
    QTRY_VERIFY(lines(Received).join("").contains("Hello from ATmega328P"));
    window->runTarget();
    QCOMPARE(runningJob(), int(ComThread::Monitor));

    Client client;
    QVERIFY(client.connectTo(pipeName()));
    waitForClient();
    client.write("hi");
    QTRY_COMPARE(client.received, QByteArray("hi"));
}

void TestPipe::floodBeyondTheQueue()
{
    openWithTargetRunning();
    Client client;
    QVERIFY(client.connectTo(pipeName()));
    waitForClient();
    // More than the send queue holds, in one piece: refused whole.
    client.write(QByteArray(5000, 'f'));
    QTRY_COMPARE(lines(Error), QStringList{refusal});
    QVERIFY(sentToTarget(sim()).isEmpty());
    // The pipe goes on working.
    client.write("ok");
    QTRY_COMPARE(sentToTarget(sim()), QByteArray("ok"));
    QCOMPARE(lines(Error), QStringList{refusal});
}

void TestPipe::secondClientReplacesTheFirst()
{
    openWithTargetRunning();
    Client first;
    QVERIFY(first.connectTo(pipeName()));
    waitForClient();
    const QPointer<QLocalSocket> firstEnd = pipeClient();

    Client second;
    QVERIFY(second.connectTo(pipeName()));
    QTRY_VERIFY(pipeClient() != firstEnd);
    QTRY_VERIFY(firstEnd.isNull());
    QTRY_COMPARE(first.socket.state(), QLocalSocket::UnconnectedState);

    sim().targetSends({'h', 'i'});
    QTRY_COMPARE(second.received, QByteArray("hi"));
    QVERIFY(first.received.isEmpty());
}

QTEST_MAIN(TestPipe)
#include "tst_pipe.moc"
