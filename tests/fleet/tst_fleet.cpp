// The fleet without widgets: choosing controllers by name, polling many at once with hostile
// ones among them, and program actions on many, against a fleet of the emulator.
#include "support/EmulatorFleet.h"

#include "connection/HttpTransport.h"
#include "connection/RemoteError.h"
#include "fleet/FleetBatch.h"
#include "fleet/FleetPoller.h"
#include "fleet/FleetSelection.h"
#include "connection/ServerProxy.h"

#include <QTcpServer>
#include <QtTest>

#include <atomic>

using Reach = ControllerStatus::Reach;

namespace {

// Builds a bare record for the selection rows. The internal id joins folder and name with '|', so
// the two twins get different ids, "Hall A|twin" and "Hall B|twin", and the record outside any
// folder gets "|top".
OrvoSettings named(const QString &name, const QString &folder)
{
    OrvoSettings record;
    record.name = name;
    record.folder = folder;
    record.internal_id = folder + QLatin1Char('|') + name;
    return record;
}

// Writes each record the way the expected lists are written: the bare name when the folder is
// empty, otherwise "folder/name", e.g. "Hall A/a1". Input order is kept, so the comparison also
// checks the order select returns.
QStringList names_of(const QList<OrvoSettings> &records)
{
    QStringList names;
    for (const OrvoSettings &r : records)
        names.append(r.folder.isEmpty() ? r.name : r.folder + QLatin1Char('/') + r.name);
    return names;
}

// A port that accepts nothing: bound, then closed again.
int dead_port()
{
    // The server closes when it goes out of scope on return, so the port it got is free again and
    // nothing accepts on it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}  // namespace

class TestFleet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { HttpTransport::global_init(); }

    // Each row gives the patterns, the names select must return in order, and an error text; a row
    // with an error expects select to throw SelectionError with exactly that text.
    void selection_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QStringList>("expected");  // empty: an error
        QTest::addColumn<QString>("error");
        QTest::newRow("everything") << QStringList{} << QStringList{"top", "Hall A/a1", "Hall A/twin", "Hall B/twin", "Hall A/b"}
                                    << "";
        QTest::newRow("one name") << QStringList{"a1"} << QStringList{"Hall A/a1"} << "";
        // A trailing slash selects a whole folder, in store order a1, twin, b rather than
        // alphabetical order.
        QTest::newRow("folder, in store order") << QStringList{"Hall A/"} << QStringList{"Hall A/a1", "Hall A/twin", "Hall A/b"} << "";
        QTest::newRow("outside any folder") << QStringList{"/"} << QStringList{"top"} << "";
        QTest::newRow("qualified twin") << QStringList{"Hall B/twin"} << QStringList{"Hall B/twin"} << "";
        // Overlapping patterns still yield each record once, and the result keeps store order, so
        // "top" comes first although its pattern is last.
        QTest::newRow("overlapping patterns, each once") << QStringList{"b", "Hall A/", "top"}
                                                         << QStringList{"top", "Hall A/a1", "Hall A/twin", "Hall A/b"} << "";
        // One ambiguous pattern fails the whole selection, although "a1" alone would match.
        QTest::newRow("ambiguous") << QStringList{"a1", "twin"} << QStringList{}
                                   << "\"twin\" names 2 connections: Hall A/twin, Hall B/twin";
        QTest::newRow("unknown name") << QStringList{"a1", "a2"} << QStringList{} << "No saved connection is named \"a2\"";
        QTest::newRow("unknown folder") << QStringList{"Hall C/"} << QStringList{} << "No saved connection is in the folder \"Hall C\"";
        QTest::newRow("case matters") << QStringList{"A1"} << QStringList{} << "No saved connection is named \"A1\"";
    }

    void selection()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        const QList<OrvoSettings> records{named("top", ""), named("a1", "Hall A"), named("twin", "Hall A"), named("twin", "Hall B"),
                                          named("b", "Hall A")};
        // Both outcomes are checked: a return in an error row fails through QVERIFY2 with the
        // names it got, and a throw in a success row fails because its text is compared with an
        // empty one.
        try {
            const QStringList got = names_of(FleetSelection::select(patterns, records));
            QVERIFY2(error.isEmpty(), qPrintable(got.join(", ")));
            QCOMPARE(got, expected);
        } catch (const SelectionError &e) {
            QCOMPARE(e.text(), error);
        }
    }

    // Hostile controllers fail on their own timeout; everybody else answers in the same round.
    void poll_with_hostile_controllers()
    {
        EmulatorFleet fleet;
        const QMap<int, QString> hostile{{1, "hang"}, {2, "drip"}, {3, "close"}, {4, "nonxml"}, {5, "fault"}, {6, "wrongtypes"}};
        QVERIFY(fleet.start(10, hostile));
        // The well-behaved controllers get distinct states to report: 0 is expected to show
        // "running", 7 a program finished with code 3, 8 access level 1, 9 a changed version.
        fleet.control(0, "set_exitcode", {-1});
        fleet.control(7, "set_exitcode", {3});
        fleet.control(8, "set_xmlmodus", {1});
        fleet.control(9, "set_version", {"2.0.1"});

        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n)
            records.append(fleet.record(n, {}, 1));
        // Index 10 copies controller 0's record but takes its own id and a port where nothing
        // listens.
        OrvoSettings dead = fleet.record(0, {}, 1);
        dead.internal_id = "dead";
        dead.port = dead_port();
        records.append(dead);

        // Fewer places than controllers: the hostile ones hold some places for a while.
        FleetPoller poller(4);
        poller.set_controllers(records);
        const QVector<ControllerStatus> statuses = poller.poll();
        // One status per record, in record order, so each index below names the same controller as
        // in records.
        QCOMPARE(statuses.size(), records.size());

        QCOMPARE(statuses[0].reach, Reach::answered);
        QCOMPARE(statuses[0].state_key(), QString("running"));
        QCOMPARE(statuses[0].version, QString("1.4.2"));
        QCOMPARE(statuses[0].access_level, 4);
        QVERIFY(statuses[0].last_answer.isValid());
        QCOMPARE(statuses[7].state_text(), QString("Finished with exit code 3"));
        QCOMPARE(statuses[8].access_level, 1);
        QCOMPARE(statuses[9].version, QString("2.0.1"));

        // hang, drip and close are expected to leave a controller unreachable; nonxml, fault and
        // wrongtypes to count as a bad answer.
        for (int n : {1, 2, 3})
            QVERIFY2(statuses[n].reach == Reach::unreachable, qPrintable(statuses[n].name));
        for (int n : {4, 5, 6})
            QVERIFY2(statuses[n].reach == Reach::bad_answer, qPrintable(statuses[n].name + ": " + statuses[n].reason));
        QVERIFY(statuses[1].reason.startsWith("The controller did not answer within"));
        QCOMPARE(statuses[3].reason, QString("The connection to the controller was lost"));
        QCOMPARE(statuses[10].reach, Reach::unreachable);
        QCOMPARE(statuses[10].reason, QString("The controller could not be reached"));
        for (const ControllerStatus &s : statuses)
            QVERIFY2(s.answered() || !s.last_error.isEmpty(), qPrintable(s.name));

        // A controller that recovers answers the next round, and its last error stays on record.
        fleet.control(4, "misbehave", {"", 0});
        const QVector<ControllerStatus> again = poller.poll();
        QCOMPARE(again[4].reach, Reach::answered);
        QVERIFY(!again[4].last_error.isEmpty());
    }

    void cancel_ends_every_open_call()
    {
        EmulatorFleet fleet;
        QVERIFY(fleet.start(4, {{0, "hang"}, {1, "hang"}, {2, "hang"}}));
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n)
            records.append(fleet.record(n, {}, 30));
        FleetPoller poller(2);
        poller.set_controllers(records);
        std::atomic<bool> cancel{false};
        // The single shot fires on this thread's event loop, which QTRY_VERIFY_WITH_TIMEOUT keeps
        // running while the poll blocks the other thread.
        QTimer::singleShot(300, [&] { cancel = true; });
        // The timer needs an event loop: run the round on another thread.
        QVector<ControllerStatus> statuses;
        // statuses is written by that thread and read only after join, so the threads never touch
        // it at once.
        std::thread round([&] { statuses = poller.poll(&cancel); });
        // Spins the event loop until the flag is set, at most 5000 ms; the poll must then notice
        // it and return.
        QTRY_VERIFY_WITH_TIMEOUT(cancel.load(), 5000);
        round.join();
        // Every status, that of the normally answering controller 3 included, must end as
        // Cancelled.
        for (const ControllerStatus &s : statuses) {
            QCOMPARE(s.reach, Reach::unreachable);
            QCOMPARE(s.reason, QString("Cancelled"));
        }
    }

    void ssh_without_tunnels_is_not_polled()
    {
        OrvoSettings ssh = named("far", "");
        ssh.ssh_use_tunnel = true;
        // An SSH record is not contacted: the round reports ssh_not_polled, and statuses() still
        // holds that result after poll() returns.
        FleetPoller poller;
        poller.set_controllers({ssh});
        QCOMPARE(poller.poll().constFirst().reach, Reach::ssh_not_polled);
        QCOMPARE(poller.statuses().constFirst().state_text(), QString("SSH, not polled"));
    }

    void batch_actions()
    {
        EmulatorFleet fleet;
        QVERIFY(fleet.start(5, {{4, "close"}}));
        fleet.control(3, "set_xmlmodus", {0});  // plcstart and plcstop need level 1
        QList<OrvoSettings> records;
        for (int n = 0; n < fleet.count(); ++n)
            records.append(fleet.record(n, {}, 2));
        // Controller 1 starts with exit code -1, and the call logs of 0 to 2 are emptied so the
        // checks below see only the restart's calls.
        fleet.control(1, "set_exitcode", {-1});
        for (int n = 0; n < 3; ++n)
            fleet.control(n, "take_calls");

        FleetBatch batch([](const OrvoSettings &r) { return create_server_proxy(r); }, 2);
        QVector<QPair<int, BatchResult::State>> changes;
        const QVector<BatchResult> results =
            batch.run(ProgramAction::restart, records, [&](int i, const BatchResult &r) { changes.append({i, r.state}); });
        QCOMPARE(results.size(), 5);
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(results[n].state, BatchResult::State::done);
            // A restart is plcstop followed by plcstart, in that order.
            QCOMPARE(fleet.control(n, "take_calls").toStringList(), QStringList({"plcstop", "plcstart"}));
            QCOMPARE(fleet.control(n, "state").toMap().value("exitcode").toInt(), -1);
        }
        // Level 0 makes the service refuse plcstop: a failure carrying the service's reason, not
        // an unreachable one.
        QCOMPARE(results[3].state, BatchResult::State::failed);
        QVERIFY(!results[3].unreachable);
        QVERIFY2(results[3].reason.endsWith("method \"plcstop\" is not supported"), qPrintable(results[3].reason));
        QCOMPARE(results[4].state, BatchResult::State::failed);
        QVERIFY(results[4].unreachable);
        QVERIFY(changes.contains({4, BatchResult::State::failed}));
        QVERIFY(changes.contains({0, BatchResult::State::done}));

        const QVector<BatchResult> stopped = batch.run(ProgramAction::stop, records.mid(0, 2));
        QCOMPARE(stopped[0].state, BatchResult::State::done);
        QCOMPARE(fleet.control(0, "state").toMap().value("exitcode").toInt(), -15);
    }
};

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
