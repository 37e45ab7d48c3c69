// The control-socket client against a scripted peer on a local socket.
#include "launch/QmpClient.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// A peer that greets, answers qmp_capabilities and hands every later command
// (as parsed JSON) to a script, which writes whatever it likes back.
class ScriptedPeer : public QObject
{
public:
    using Script = std::function<void(QLocalSocket *, const QJsonObject &)>;

    // With greet false the peer still accepts the connection and records commands, but it sends no
    // greeting line, so a client that waits for one gets nothing.
    explicit ScriptedPeer(const QString &path, bool greet = true)
    {
        // A socket file left at this path would make listen fail, and the tests here share one
        // path.
        QLocalServer::removeServer(path);
        server.listen(path);
        connect(&server, &QLocalServer::newConnection, this, [this, greet] {
            socket = server.nextPendingConnection();
            if (greet)
                socket->write("{\"QMP\": {\"version\": {}, \"capabilities\": []}}"
                              "\r\n");
            connect(socket, &QLocalSocket::readyRead, this, [this] {
                // One readyRead can cover several commands or only part of one. The loop takes
                // each complete line and leaves an unfinished one buffered until more bytes
                // arrive.
                while (socket && socket->canReadLine()) {
                    const QJsonObject cmd = QJsonDocument::fromJson(socket->readLine()).object();
                    // Recorded before any answer goes out, so commands that are refused or left
                    // unanswered are listed too, with the handshake first.
                    received << cmd;
                    if (cmd.value("execute") == "qmp_capabilities")
                        reply(cmd, "{}");
                    else if (script)
                        script(socket, cmd);
                }
            });
        });
    }

    // Writes the return value for cmd as the emulator frames it.
    void reply(const QJsonObject &cmd, const QByteArray &value)
    {
        // value is pasted in as raw JSON, so it must be valid by itself. The id is copied from the
        // command, which lets an answer be sent late and still name the command it belongs to.
        socket->write("{\"return\": " + value +
                      ", \"id\": " + QByteArray::number(cmd.value("id").toInteger()) + "}\r\n");
        socket->flush();
    }

    QLocalServer server;
    // Null until a client connects, so reply can be used only after that. The server owns the
    // socket.
    QLocalSocket *socket = nullptr;
    // May be set after construction, as it is looked up for each command. While it is empty,
    // commands after the handshake are recorded but get no answer.
    Script script;
    QList<QJsonObject> received;
};

} // namespace

class TestQmpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath("qmp.sock"); }

private slots:
    void repliesEventsAndErrors()
    {
        ScriptedPeer peer(path());
        peer.script = [&peer](QLocalSocket *s, const QJsonObject &cmd) {
            const QString name = cmd.value("execute").toString();
            if (name == "query-status") {
                // An event slips in between the command and its reply, and
                // the reply arrives in two pieces.
                s->write("{\"event\": \"STOP\", \"data\": {}, \"timestamp\": {}}"
                         "\r\n");
                s->write("{\"return\": {\"status\": \"pa");
                s->flush();
                // Pushes the first piece out before the rest is queued; otherwise both could leave
                // in one write and the split would not be exercised.
                s->waitForBytesWritten();
                s->write("used\", \"running\": false}, \"id\": " +
                         QByteArray::number(cmd.value("id").toInteger()) + "}\r\n");
            } else if (name == "eject") {
                s->write("{\"error\": {\"class\": \"GenericError\", \"desc\": \"Device 'x' not "
                         "found\"}, \"id\": " +
                         QByteArray::number(cmd.value("id").toInteger()) + "}\r\n");
            } else {
                peer.reply(cmd, "{}");
            }
        };
        QmpClient c;
        QSignalSpy events(&c, &QmpClient::event);
        // Client and peer live in the same thread, so the peer can only answer while this wait
        // processes events.
        QVERIFY(c.connectAndWait(path()));
        QCOMPARE(peer.received.first().value("execute").toString(), QString("qmp_capabilities"));

        const QmpReply status = c.executeAndWait("query-status");
        QVERIFY(status.ok);
        QCOMPARE(status.value.toObject().value("status").toString(), QString("paused"));
        // The event was written ahead of the reply, so it must have been signalled by the time the
        // reply is returned, without further waiting.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().at(0).toString(), QString("STOP"));

        const QmpReply refused = c.executeAndWait("eject", {{"device", "x"}});
        QVERIFY(!refused.ok);
        QVERIFY(!refused.timedOut);
        QCOMPARE(refused.error, QString("Device 'x' not found"));

        // Arguments reach the peer as sent, each command with its own id.
        c.executeAndWait("send-key", {{"keys", 1}});
        QCOMPARE(peer.received.last().value("arguments").toObject().value("keys").toInt(), 1);
        // A set drops duplicates: the handshake, query-status, eject and send-key give four
        // distinct ids, while one reused id would leave three against four received.
        QSet<qint64> ids;
        for (const QJsonObject &cmd : peer.received)
            ids.insert(cmd.value("id").toInteger());
        QCOMPARE(ids.size(), peer.received.size());
    }

    void silentPeerTimesOut()
    {
        ScriptedPeer peer(path());
        QList<QJsonObject> unanswered;
        peer.script = [&](QLocalSocket *, const QJsonObject &cmd) {
            if (cmd.value("execute") == "stop")
                unanswered << cmd; // never answered now
            else
                peer.reply(cmd, "{\"status\": \"running\"}");
        };
        QmpClient c;
        c.setTimeout(300);
        QVERIFY(c.connectAndWait(path()));
        QElapsedTimer t;
        t.start();
        const QmpReply r = c.executeAndWait("stop");
        QVERIFY(r.timedOut);
        QVERIFY(!r.ok);
        // The lower bound sits under the 300 ms timeout to allow for a timer firing slightly
        // early; the upper one leaves room for a slow machine.
        QVERIFY(t.elapsed() >= 250);
        QVERIFY(t.elapsed() < 3000);
        // The late answer is dropped; the next command gets its own.
        peer.reply(unanswered.first(), "{}");
        // The late answer to stop is already on its way when this command is sent. Matching
        // replies by arrival order would return its empty object, and status would then be blank
        // instead of running.
        const QmpReply next = c.executeAndWait("query-status");
        QVERIFY(next.ok);
        QCOMPARE(next.value.toObject().value("status").toString(), QString("running"));
    }

    void peerWithoutGreetingFails()
    {
        ScriptedPeer peer(path(), false);
        QmpClient c;
        c.setTimeout(300);
        QSignalSpy failed(&c, &QmpClient::failed);
        QVERIFY(!c.connectAndWait(path()));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!c.isReady());
        // A command on a client that never became ready must still come back with a failure.
        const QmpReply r = c.executeAndWait("stop");
        QVERIFY(!r.ok);

        QmpClient nobody;
        QVERIFY(!nobody.connectAndWait(m_dir.filePath("missing.sock")));
    }

    void peerClosingMidReplyFailsThePending()
    {
        ScriptedPeer peer(path());
        peer.script = [](QLocalSocket *s, const QJsonObject &) {
            // The fragment has neither a line end nor an id, so it can't complete any command
            // before the connection drops.
            s->write("{\"return\": {\"status\": \"runn");
            s->flush();
            s->disconnectFromServer();
        };
        QmpClient c;
        QSignalSpy closed(&c, &QmpClient::closed);
        QVERIFY(c.connectAndWait(path()));
        QmpReply second;
        bool secondDone = false;
        // Despite the variable names, this command is sent first and stays pending while the next
        // one waits, so two are outstanding when the peer hangs up.
        c.execute("query-block", {}, [&](const QmpReply &r) {
            second = r;
            secondDone = true;
        });
        const QmpReply r = c.executeAndWait("query-status");
        QVERIFY(!r.ok);
        QVERIFY(!r.timedOut);
        QVERIFY(!r.error.isEmpty());
        // Every command waiting then hears of it once.
        QVERIFY(secondDone);
        QVERIFY(!second.ok);
        // Retries while events run, since the closed signal may come after the failed replies.
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!c.isReady());
    }
};

QTEST_GUILESS_MAIN(TestQmpClient)
#include "tst_qmpclient.moc"
